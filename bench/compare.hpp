#pragma once
// Timing a path against its reference in the same run: the two run in alternating batches, so that the
// load of a shared, noisy machine falls on both alike, and the ratio is reported as a counter (its
// median over --benchmark_repetitions is the figure to quote).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace korvane::bench {

// Runs `subject` and `reference` `batch` times each per iteration. Counters: the nanoseconds of one call
// of each and "ratio" (subject time over reference time: below 1 means the subject is faster).
template <class Subject, class Reference>
void compare_with_reference(benchmark::State& state, std::int64_t batch, Subject&& subject, Reference&& reference) {
    using clock = std::chrono::steady_clock;
    clock::duration subject_time{}, reference_time{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (std::int64_t i = 0; i < batch; ++i) subject();
        const auto t1 = clock::now();
        for (std::int64_t i = 0; i < batch; ++i) reference();
        const auto t2 = clock::now();
        subject_time += t1 - t0;
        reference_time += t2 - t1;
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(batch);
    const auto ns = [&](clock::duration d) { return std::chrono::duration<double, std::nano>(d).count() / calls; };
    state.counters["subject_ns"] = ns(subject_time);
    state.counters["reference_ns"] = ns(reference_time);
    state.counters["ratio"] = ns(subject_time) / ns(reference_time);
}

}  // namespace korvane::bench
