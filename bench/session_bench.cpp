// Two engines in one process, connected over 127.0.0.1: how long a key press takes from the sending
// engine's outbound queue to the receiving engine's incoming channel (writer, frames, the kernel's
// loopback, the receiving session), and how fast a stream of 16 KiB file chunks crosses, against
// FNV-1a-64 over the same bytes in the same run (the checksum every transferred file goes through).
// The argument is the runtime's worker count; 0 stands for the default, the processor count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/channels.hpp"
#include "net/connect.hpp"
#include "util/fnv.hpp"
#include "net/listener.hpp"
#include "net/outbound_queue.hpp"
#include "net/session.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;

struct Pair {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> guard{asio::make_work_guard(io)};
    std::vector<std::thread> threads;
    core::CoreChannels sender_channels = core::make_core_channels();
    core::CoreChannels receiver_channels = core::make_core_channels();
    std::shared_ptr<NetContext> sender;
    std::shared_ptr<NetContext> receiver;
    Receiver<IncomingMessage>& incoming = receiver_channels.incoming;
    std::optional<OutboundSender> queue;  // the sender's queue to the receiver

    explicit Pair(std::int64_t workers) {
        if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
        for (std::int64_t i = 0; i < workers; ++i) threads.emplace_back([this] { io.run(); });
        sender = make_engine("bench-a", sender_channels);
        receiver = make_engine("bench-b", receiver_channels);
        if (!start_tcp_server(receiver) || !start_tcp_server(sender)) std::abort();
        const auto addr = SocketAddr::v4({127, 0, 0, 1}, receiver->bound_listen_port.load());
        if (!run_blocking(io.get_executor(), connect_task(2s, addr, sender, true))) std::abort();
        for (int i = 0; i < 2000 && !queue; ++i) {
            queue = clone_primary_sender(*sender->peers, addr);
            if (!queue) std::this_thread::sleep_for(1ms);
        }
        if (!queue) std::abort();
        // The receiver's initial screen information.
        if (!incoming.receive_blocking(2s)) std::abort();
    }

    ~Pair() {
        queue.reset();
        raise_cancel_signal(sender->shutdown);
        raise_cancel_signal(receiver->shutdown);
        for (int i = 0; i < 2000 && (sender->running_tasks->load() || receiver->running_tasks->load()); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        guard.reset();
        io.stop();
        for (auto& t : threads) t.join();
    }

    std::shared_ptr<NetContext> make_engine(const char* device, core::CoreChannels& channels) {
        auto ctx = make_net_context(io.get_executor(), device, device, make_share_identity("bench", std::nullopt),
                                    std::move(channels.net));
        ctx->base_listen_port = 0;
        ctx->listen_ipv4 = {127, 0, 0, 1};
        return ctx;
    }
};

double percentile(std::vector<double>& v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The argument is the runtime's worker count; each hand-over between threads costs a wake-up.
void BM_KeyPressQueueToIncoming(benchmark::State& state) {
    Pair pair(state.range(0));
    std::vector<double> samples_us;
    samples_us.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!pair.queue->try_send(OutboundMessage(protocol::KeyPress{4})).queued()) std::abort();
        for (;;) {
            auto m = pair.incoming.receive_blocking(2s);
            if (!m) std::abort();
            if (protocol::holds<protocol::KeyPress>(m->message)) break;  // heartbeats are not delivered
        }
        samples_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["p50_us"] = percentile(samples_us, 0.50);
    state.counters["p99_us"] = percentile(samples_us, 0.99);
}
BENCHMARK(BM_KeyPressQueueToIncoming)->Arg(1)->Arg(4)->Arg(0)->Iterations(5000)->UseRealTime();

// Per iteration 256 chunks (4 MiB) cross, then FNV-1a-64 runs over the same bytes on this thread.
// "ratio" is the stream's throughput over the hash's (at least 0.7 is the aim).
void BM_FileChunkStream(benchmark::State& state) {
    constexpr std::size_t kChunk = 16 * 1024;
    constexpr std::uint32_t kChunksPerBatch = 256;
    Pair pair(state.range(0));
    last_realtime_input_ms.store(0);  // no input pacing: the stream alone
    const protocol::Bytes payload(kChunk, 0x5a);
    const protocol::WireMessage chunk = protocol::ClipFileChunk{1, 2, 3, 0, payload};
    using clock = std::chrono::steady_clock;
    clock::duration stream_time{}, hash_time{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        std::thread feeder([&] {
            for (std::uint32_t i = 0; i < kChunksPerBatch; ++i) {
                if (!pair.queue->send_blocking(OutboundMessage(chunk)).queued()) std::abort();
            }
        });
        for (std::uint32_t got = 0; got < kChunksPerBatch;) {
            auto m = pair.incoming.receive_blocking(5s);
            if (!m) std::abort();
            got += protocol::holds<protocol::ClipFileChunk>(m->message);
        }
        feeder.join();
        const auto t1 = clock::now();
        Fnv1a64 h;
        for (std::uint32_t i = 0; i < kChunksPerBatch; ++i) h.update(payload);
        benchmark::DoNotOptimize(h.value());
        hash_time += clock::now() - t1;
        stream_time += t1 - t0;
    }
    const double bytes = static_cast<double>(state.iterations()) * kChunksPerBatch * kChunk;
    const auto mb_per_s = [&](clock::duration d) { return bytes / std::chrono::duration<double>(d).count() / 1e6; };
    state.counters["stream_MB_per_s"] = mb_per_s(stream_time);
    state.counters["fnv_MB_per_s"] = mb_per_s(hash_time);
    state.counters["ratio"] = mb_per_s(stream_time) / mb_per_s(hash_time);
}
BENCHMARK(BM_FileChunkStream)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::net
