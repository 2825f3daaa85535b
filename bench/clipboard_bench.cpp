// The throughput of a file paste and of the two per-byte stages every received byte passes: a 16 KiB
// chunk sealed and opened with ChaCha20-Poly1305 (the frame cipher, once on each side of the
// connection) and its FNV-1a-64 checksum. A paste can go no faster than the slower of the two, so that
// minimum is the reference, measured in the same run; "ratio" is the paste's MB/s over it.
//
// MB here are 10^6 bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/crypto.hpp"
#include "util/fnv.hpp"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 16 * 1024;

// A chunk as a file's bytes would be: not all alike.
std::vector<std::uint8_t> chunk_bytes() {
    std::vector<std::uint8_t> out(kChunk);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((i * 131 + 7) % 251);
    return out;
}

// One chunk sealed and opened again, as the sender's frame layer and the receiver's would.
class SealOpen {
public:
    SealOpen() : plain_(chunk_bytes()), sealed_(kChunk + crypto::kTagSize), opened_(kChunk) {
        key_.fill(0x5a);
    }
    void operator()() {
        ++counter_;
        for (std::size_t i = 0; i < 8; ++i) nonce_[4 + i] = static_cast<std::uint8_t>(counter_ >> (8 * i));
        if (!seal_.seal(key_, nonce_, plain_, sealed_) || !open_.open(key_, nonce_, sealed_, opened_)) std::abort();
        benchmark::DoNotOptimize(opened_.data());
    }

private:
    crypto::Key key_{};
    crypto::Nonce nonce_{};
    std::uint64_t counter_ = 0;
    crypto::ChaCha20Poly1305 seal_, open_;
    std::vector<std::uint8_t> plain_, sealed_, opened_;
};

class Checksum {
public:
    Checksum() : bytes_(chunk_bytes()) {}
    void operator()() {
        Fnv1a64 h;
        h.update(bytes_);
        benchmark::DoNotOptimize(h.value());
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// MB/s of `step` over 16 KiB chunks, run for about `span`.
template <class Step>
double chunk_mbps(Step& step, std::chrono::milliseconds span) {
    std::uint64_t calls = 0;
    const auto t0 = Clock::now();
    auto t1 = t0;
    do {
        for (int i = 0; i < 64; ++i) step();
        calls += 64;
        t1 = Clock::now();
    } while (t1 - t0 < span);
    return static_cast<double>(calls * kChunk) / std::chrono::duration<double>(t1 - t0).count() / 1e6;
}

struct Reference {
    double aead_mbps = 0;
    double fnv_mbps = 0;
    double minimum() const { return std::min(aead_mbps, fnv_mbps); }
};

Reference measure_reference() {
    SealOpen seal_open;
    Checksum checksum;
    constexpr std::chrono::milliseconds kSpan{300};
    return {chunk_mbps(seal_open, kSpan), chunk_mbps(checksum, kSpan)};
}

void report_reference(benchmark::State& state, const Reference& r) {
    state.counters["aead_MBps"] = r.aead_mbps;
    state.counters["fnv_MBps"] = r.fnv_mbps;
    state.counters["reference_MBps"] = r.minimum();
}

void BM_AeadSealOpen16KiB(benchmark::State& state) {
    SealOpen step;
    for (auto _ : state) step();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_AeadSealOpen16KiB);

void BM_Fnv1a64_16KiB(benchmark::State& state) {
    Checksum step;
    for (auto _ : state) step();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_Fnv1a64_16KiB);

// Both stages measured back to back, and the slower one's MB/s: the figure a paste is held against.
void BM_ReferenceMinimum(benchmark::State& state) {
    Reference r;
    for (auto _ : state) r = measure_reference();
    report_reference(state, r);
}
BENCHMARK(BM_ReferenceMinimum)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
