// End-to-end input latency between two real cores on simulated machines of the namespace harness
// (needs root): from the moment machine A's low-level hooks are called for a physical key or move
// to the moment machine B's core calls SendInput for it, both read from CLOCK_MONOTONIC stamps that
// the simulated desktops take (the namespaces share the host's clock). Keys and moves, each idle and
// under an 8 kHz pointer stream on A; the idle figures of the same run are the reference for the
// loaded ones. Counters: median_us, p99_us, samples.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "input_row.hpp"

namespace {

using namespace korvane;
using namespace std::chrono_literals;

struct Event {
    std::string kind;
    std::uint64_t ns = 0;
    std::string word;  // the whole record
};

std::vector<Event> events(test::InputRow& row, int i, const std::string& verb, std::size_t from) {
    std::vector<Event> out;
    for (auto& w : row.sim_words(i, {verb, std::to_string(from)})) {
        const auto comma = w.find(',');
        out.push_back({w.substr(0, comma), std::stoull(w.substr(w.rfind(',') + 1)), w});
    }
    return out;
}

std::vector<Event> of_kind(const std::vector<Event>& all, std::string_view kind) {
    std::vector<Event> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Event& e) { return e.kind == kind; });
    return out;
}

// Two machines in a row, A's pointer on B's screen.
class Pair {
public:
    static Pair* get() {
        static std::unique_ptr<Pair> pair = [] {
            auto p = std::make_unique<Pair>();
            p->up_ = p->row_.bring_up() && p->cross();
            return p;
        }();
        return pair->up_ ? pair.get() : nullptr;
    }

    test::InputRow& row() { return row_; }
    std::size_t count(int i, const std::string& verb) { return row_.sim_words(i, {verb}).size(); }

private:
    bool cross() {
        row_.sim(1, {"teleport", "1900", "500"});
        row_.sim(1, {"move", "5", "0"});
        row_.sim(1, {"move", "10", "0"});
        std::this_thread::sleep_for(300ms);
        return row_.sim(2, {"cursor"}).value_or("").starts_with("16 500");
    }

    test::InputRow row_{{{"1920x1080", 96}, {"1920x1080", 96}}, "warn"};
    bool up_ = false;
};

Pair* pair_or_skip(benchmark::State& state) {
    auto* p = Pair::get();
    if (!p) state.SkipWithError(geteuid() == 0 ? "the machines did not come up" : "needs root (ip netns)");
    return p;
}

void report(benchmark::State& state, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    state.counters["samples"] = static_cast<double>(us.size());
    if (us.empty()) {
        state.SkipWithError("no event reached the other machine");
        return;
    }
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Each key event of A paired with B's key record of the same rank.
std::vector<double> key_latencies(Pair& p, int presses) {
    const auto a_from = p.count(1, "hook-times");
    const auto b_from = p.count(2, "injected");
    for (int i = 0; i < presses; ++i) {
        p.row().sim(1, {"key", "a", "down"});
        p.row().sim(1, {"key", "a", "up"});
    }
    std::this_thread::sleep_for(200ms);
    const auto a = of_kind(events(p.row(), 1, "hook-times", a_from), "key");
    const auto b = of_kind(events(p.row(), 2, "injected", b_from), "key");
    std::vector<double> us;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        us.push_back(static_cast<double>(b[i].ns - std::min(b[i].ns, a[i].ns)) / 1000.0);
    return us;
}

// Each of A's moves, one at a time (nothing to coalesce), paired with B's first move after it.
std::vector<double> idle_move_latencies(Pair& p, int moves) {
    const auto a_from = p.count(1, "hook-times");
    const auto b_from = p.count(2, "injected");
    for (int i = 0; i < moves; ++i) p.row().sim(1, {"move", i % 2 ? "-3" : "3", "0"});
    std::this_thread::sleep_for(200ms);
    const auto a = of_kind(events(p.row(), 1, "hook-times", a_from), "move");
    const auto b = of_kind(events(p.row(), 2, "injected", b_from), "mouse");
    std::vector<double> us;
    std::size_t j = 0;
    for (const auto& e : a) {
        while (j < b.size() && b[j].ns < e.ns) ++j;
        if (j == b.size()) break;
        us.push_back(static_cast<double>(b[j].ns - e.ns) / 1000.0);
    }
    return us;
}

void BM_KeyIdle(benchmark::State& state) {
    auto* p = pair_or_skip(state);
    if (!p) return;
    std::vector<double> us;
    for (auto _ : state) us = key_latencies(*p, 100);
    report(state, us);
}

void BM_MoveIdle(benchmark::State& state) {
    auto* p = pair_or_skip(state);
    if (!p) return;
    std::vector<double> us;
    for (auto _ : state) us = idle_move_latencies(*p, 200);
    report(state, us);
}

constexpr int kSweep = 400;

// Keys typed while A's mouse streams 8,000 one-count moves a second (turning round every 400, so
// B's pointer sweeps back and forth on its screen).
void BM_KeyUnder8kHzMoves(benchmark::State& state) {
    auto* p = pair_or_skip(state);
    if (!p) return;
    std::vector<double> us;
    for (auto _ : state) {
        p->row().sim(1, {"move-stream", "1", "0", "8000", "80000", std::to_string(kSweep)});
        std::this_thread::sleep_for(500ms);
        us = key_latencies(*p, 100);
        p->row().sim(1, {"move-stream", "0", "0", "1", "0"});  // ends the stream
    }
    report(state, us);
}

// The moves of the stream itself. B injects only the newest of the moves queued behind each other,
// so each of B's moves is paired with the move of A that set the position it carries: the latest
// of A's moves before B's SendInput with that position. A's remote x follows the one-count steps;
// where B stands at the end fixes the offset (the entry point and the first step after a pause).
void BM_MoveUnder8kHzMoves(benchmark::State& state) {
    auto* p = pair_or_skip(state);
    if (!p) return;
    std::vector<double> us;
    for (auto _ : state) {
        constexpr int kMoves = 40'000 + kSweep / 2;
        const auto a_from = p->count(1, "hook-times");
        const auto b_from = p->count(2, "injected");
        p->row().sim(1, {"move-stream", "1", "0", "8000", std::to_string(kMoves), std::to_string(kSweep)});
        for (int i = 0; i < 200 && p->row().sim(1, {"move-stream-state"}) != "done"; ++i) std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(300ms);
        const auto a = of_kind(events(p->row(), 1, "hook-times", a_from), "move");
        const auto b = of_kind(events(p->row(), 2, "injected", b_from), "mouse");
        if (a.empty() || b.empty()) break;
        const auto x_of = [](const Event& e) {
            const auto n = std::stoi(e.word.substr(e.word.find(',') + 1));
            return static_cast<int>(std::lround(n * 1919.0 / 65535.0));
        };
        std::vector<int> predicted(a.size());
        int x = 0;
        for (std::size_t i = 0; i < a.size(); ++i) predicted[i] = x += (i / kSweep) % 2 ? -1 : 1;
        const int offset = x_of(b.back()) - predicted.back();
        us.clear();
        std::size_t newest = 0;  // A's moves before B's current record
        for (const auto& r : b) {
            while (newest < a.size() && a[newest].ns <= r.ns) ++newest;
            for (std::size_t i = newest; i-- > 0;) {
                if (predicted[i] + offset != x_of(r)) continue;
                us.push_back(static_cast<double>(r.ns - a[i].ns) / 1000.0);
                break;
            }
        }
    }
    report(state, us);
}

BENCHMARK(BM_KeyIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyUnder8kHzMoves)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveUnder8kHzMoves)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
