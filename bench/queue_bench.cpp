// Pointer moves through the whole sending side of one connection: the outbound queue, the writer's
// pick and merge, sealing, a loopback socket, and the far end opening and decoding each frame. One
// thread drives everything, so the figures are the path's own cost without thread hand-offs. The
// program counts heap allocations (heap_counter.hpp) for the allocations per move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "heap_counter.hpp"
#include "pointer_move_loop.hpp"
#include "net/outbound_queue.hpp"
#include "net/peer_writer.hpp"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

const SocketAddr kAddr = SocketAddr::v4({127, 0, 0, 1}, 19877);

// A writer on one end of a loopback connection and a frame reader on the other, which notes the
// arrival time of each pointer move by the move's dx.
class Pipeline {
public:
    Pipeline() {
        auto [far, tx] = test::start_loopback_writer(io_, shutdown_, system_clock());
        tx_ = std::move(tx);
        asio::co_spawn(io_, read_loop(far), asio::detached);
    }
    ~Pipeline() {
        raise_cancel_signal(shutdown_);
        io_.run_for(std::chrono::milliseconds(100));
    }

    static net::OutboundEnv env() { return net::OutboundEnv{.clock = system_clock(), .trace = {}}; }

    void send(std::int32_t id) {
        asio::co_spawn(io_, net::send_with_qos(kAddr, tx_, net::OutboundMessage(protocol::MouseMove{.dx = id, .dy = 0}), env()),
                       asio::detached);
    }
    // Runs until the move `id` has arrived; its arrival time.
    Clock::time_point wait_for(std::int32_t id) {
        while (last_id_ != id) io_.run_one();
        return last_arrival_;
    }
    std::size_t received() const { return received_; }

private:
    asio::awaitable<void> read_loop(std::shared_ptr<net::FrameStream> far) {
        net::FrameReader reader(std::move(far), test::kLoopbackPrefix);
        for (;;) {
            auto plain = co_await net::frame_read(reader, test::kLoopbackKey);
            if (!plain) co_return;
            auto m = protocol::message_decode(*plain);
            if (const auto* mm = m ? std::get_if<protocol::MouseMove>(&*m) : nullptr) {
                last_id_ = mm->dx;
                last_arrival_ = Clock::now();
                ++received_;
            }
        }
    }

    asio::io_context io_;
    net::OutboundSender tx_;
    CancelSender shutdown_ = new_cancel_signal().first;
    std::int32_t last_id_ = -1;
    Clock::time_point last_arrival_;
    std::size_t received_ = 0;
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The median and the 99th percentile of the samples, in microseconds, as counters.
void report_latency(benchmark::State& state, std::vector<double>& us, const char* prefix) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) { return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))]; };
    state.counters[std::string(prefix) + "median_us"] = at(0.5);
    state.counters[std::string(prefix) + "p99_us"] = at(0.99);
}

// One move at a time: each is queued, written, read and decoded before the next is offered.
void BM_PointerMoveRoundTrip(benchmark::State& state) {
    Pipeline p;
    std::vector<double> latency;
    latency.reserve(1 << 20);
    std::int32_t id = 0;
    for (auto _ : state) {
        const auto sent = Clock::now();
        p.send(id);
        latency.push_back(micros(p.wait_for(id) - sent));
        ++id;
    }
    report_latency(state, latency, "");
    state.counters["moves_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointerMoveRoundTrip);

// Bursts of moves offered faster than one frame each can be written: the writer merges what waits,
// so fewer, fresher moves go out. The latency is that of the burst's last move, which always arrives.
void BM_PointerMoveBurst(benchmark::State& state) {
    const auto burst = static_cast<std::int32_t>(state.range(0));
    Pipeline p;
    std::vector<double> latency;
    std::int32_t id = 0;
    for (auto _ : state) {
        const auto sent = Clock::now();
        for (std::int32_t i = 0; i < burst; ++i) p.send(id++);
        latency.push_back(micros(p.wait_for(id - 1) - sent));
    }
    report_latency(state, latency, "last_move_");
    state.counters["moves_offered_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * static_cast<std::size_t>(burst)), benchmark::Counter::kIsRate);
    state.counters["frames_written_per_s"] = benchmark::Counter(static_cast<double>(p.received()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointerMoveBurst)->Arg(16)->Arg(128);

// Heap allocations of one pointer move from the outbound queue to the far end's decoded message, in the
// steady state of a runtime thread (buffers grown, Asio's per-thread caches warm).
void BM_PointerMoveAllocations(benchmark::State& state) {
    if (!test::heap_counting_available()) {
        state.SkipWithError("heap counting is not available in this build");
        return;
    }
    constexpr std::int64_t kBatch = 1000;
    test::PointerMoveLoop loop{system_clock()};
    loop.run(kBatch);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const auto before = test::heap_allocations();
        loop.run(kBatch);
        allocations += test::heap_allocations() - before;
    }
    state.counters["allocs_per_move"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * kBatch);
    state.counters["moves_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointerMoveAllocations)->UseRealTime();

}  // namespace
