// The running core's reader of the incoming channel, until the incoming coalescer takes it over.
#include <gtest/gtest.h>

#include "core/core_links.hpp"
#include "net/incoming.hpp"
#include "net_test_support.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::core {
namespace {

asio::awaitable<void> deliver(Sender<net::IncomingMessage>& tx, int count, int& delivered) {
    for (int i = 0; i < count; ++i) {
        net::IncomingMessage m{"dev-b", protocol::KeyPress{4}, std::nullopt, SocketAddr::v4({10, 0, 0, 2}, 19877)};
        if (!co_await net::channel_send_incoming(tx, std::move(m))) co_return;
        ++delivered;
    }
}

TEST(DiscardIncoming, PeersKeepDeliveringPastTheChannelsCapacityAndTheReaderEndsAtItsStopOrWithTheChannel) {
    for (bool by_shutdown : {false, true}) {
        SCOPED_TRACE(by_shutdown ? "stop" : "channel closed");
        asio::io_context io;
        auto [tx, rx] = make_channel<net::IncomingMessage>(net::kIncomingQueueCapacity);
        auto [stop_tx, stop_rx] = new_cancel_signal();
        auto [clip_tx, clip_rx] = make_channel<net::IncomingMessage>(128);
        bool ended = false;
        asio::co_spawn(io, discard_incoming(std::move(rx), std::move(clip_tx), std::move(stop_rx)),
                       [&](std::exception_ptr) { ended = true; });
        int delivered = 0;
        const int count = static_cast<int>(net::kIncomingQueueCapacity) * 4;
        std::optional<Sender<net::IncomingMessage>> sender(std::move(tx));
        asio::co_spawn(io, deliver(*sender, count, delivered), asio::detached);
        ASSERT_TRUE(test::run_until(io, [&] { return delivered == count; }));
        if (by_shutdown) {
            raise_cancel_signal(stop_tx);
        } else {
            sender.reset();  // the last sender: the channel closes
        }
        EXPECT_TRUE(test::run_until(io, [&] { return ended; }));
    }
}

}  // namespace
}  // namespace korvane::core
