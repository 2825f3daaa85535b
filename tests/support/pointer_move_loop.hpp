#pragma once
// Pointer moves in a closed loop on one runtime thread, the way the core's workers run them: a peer
// writer on one end of a loopback connection, and a frame reader on the other that, on decoding move n,
// queues move n + 1. No thread outside the runtime takes part, so what a batch of moves costs is the
// path's own cost: queue, writer (pick, merge, seal, socket write), kernel loopback, reader (open,
// decode). Header-only, for the allocation test and the benchmarks alike.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "net/outbound_queue.hpp"
#include "net/peer_writer.hpp"

namespace korvane::test {

inline const crypto::Key kLoopbackKey = net::credential_hash("home", "secret");
inline constexpr net::NoncePrefix kLoopbackPrefix{1, 2, 3, 4, 5, 6, 7, 8};

// A peer writer (its trace switches off) on one end of a fresh loopback connection, sealing under
// kLoopbackKey with kLoopbackPrefix; the far end's socket and the writer queue's sender.
inline std::pair<std::shared_ptr<net::FrameStream>, net::OutboundSender> start_loopback_writer(
    asio::io_context& io, const CancelSender& shutdown, Clock clock) {
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    auto near = std::make_shared<net::FrameStream>(io);
    auto far = std::make_shared<net::FrameStream>(io);
    near->connect(acceptor.local_endpoint());
    acceptor.accept(*far);
    near->set_option(asio::ip::tcp::no_delay(true));
    auto [tx, rx] = make_channel<net::OutboundMessage>(net::kOutboundQueueCapacity);
    const net::OutboundEnv env{.clock = clock, .trace = {}};
    asio::co_spawn(io,
                   net::peer_writer(net::FrameWriter(near, kLoopbackPrefix), SocketAddr::v4({127, 0, 0, 1}, 19877),
                                    shutdown.subscribe(), std::move(rx),
                                    std::make_shared<net::ClipboardActivityDeadline>(0), kLoopbackKey, env),
                   asio::detached);
    return {std::move(far), std::move(tx)};
}

class PointerMoveLoop {
public:
    explicit PointerMoveLoop(Clock clock) {
        auto [far, tx] = start_loopback_writer(io_, shutdown_, clock);
        tx_ = std::move(tx);
        asio::co_spawn(io_, read_loop(std::move(far)), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~PointerMoveLoop() {
        asio::post(io_, [this] { raise_cancel_signal(shutdown_); });
        work_.reset();
        io_.stop();
        thread_.join();
    }
    PointerMoveLoop(const PointerMoveLoop&) = delete;
    PointerMoveLoop& operator=(const PointerMoveLoop&) = delete;

    // Sends `n` moves around the loop, one after the other; returns once the last has been decoded.
    void run(std::int64_t n) {
        const std::int64_t target = done_.load() + n;
        target_.store(target);
        asio::post(io_, [this] { queue(next_++); });
        for (auto d = done_.load(); d < target; d = done_.load()) done_.wait(d);
    }

private:
    void queue(std::int32_t x) {
        if (!tx_.try_send(net::OutboundMessage(protocol::MouseMove{.dx = x, .dy = 0})).queued()) std::abort();
    }

    asio::awaitable<void> read_loop(std::shared_ptr<net::FrameStream> far) {
        net::FrameReader reader(std::move(far), kLoopbackPrefix);
        for (;;) {
            auto plain = co_await net::frame_read(reader, kLoopbackKey);
            if (!plain) co_return;
            auto m = protocol::message_decode(*plain);
            const auto* move = m ? std::get_if<protocol::MouseMove>(&*m) : nullptr;
            if (!move) continue;  // the heartbeat
            const auto done = done_.fetch_add(1) + 1;
            if (done < target_.load()) {
                queue(next_++);
            } else {
                done_.notify_all();
            }
        }
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{asio::make_work_guard(io_)};
    net::OutboundSender tx_;
    CancelSender shutdown_ = new_cancel_signal().first;
    std::int32_t next_ = 0;  // runtime thread only
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int64_t> target_{0};
    std::thread thread_;
};

}  // namespace korvane::test
