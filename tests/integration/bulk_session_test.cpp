// The bulk channel between two networking engines with real peer sessions on 127.0.0.1: the dialling
// side opens it for a transfer above 512 KiB, the accepting session verifies it and hands it over.
#include <gtest/gtest.h>

#include "bulk_routing.hpp"
#include "net_engines.hpp"
#include "protocol/wire_texts.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;
using test::NetEngine;
using test::NetRuntime;

asio::awaitable<Status> send_all(SocketAddr to, std::shared_ptr<NetContext> ctx, bool bulk_enabled) {
    for (auto& m : test::large_file_transfer()) co_await send_to_peer(to, ctx, OutboundMessage(std::move(m)), {}, bulk_enabled);
    co_return Status{};
}

TEST(BulkOverSessions, ALargeTransferTakesTheSecondConnectionOnlyWithTheSwitchOn) {
    for (bool bulk : {true, false}) {
        test::LogRecorder log;
        NetRuntime rt;
        NetEngine a(rt, "dev-a");
        NetEngine b(rt, "dev-b");
        ASSERT_TRUE(a.listen());
        ASSERT_TRUE(b.listen());
        ASSERT_TRUE(a.dial(b));
        ASSERT_TRUE(test::eventually([&] { return a.peer_count() == 1 && b.peer_count() == 1; }));

        ASSERT_TRUE(rt.run(send_all(b.addr(), a.ctx(), bulk)));
        if (!bulk) {
            // Every message has been queued: none asked for a second connection.
            EXPECT_FALSE(log.contains("[net:bulk]"));
            continue;
        }
        // The bulk channel delivers without a device id; what the session delivers names the sender.
        std::vector<std::string> on_bulk;
        while (on_bulk.size() < 5) {
            auto in = b.incoming();
            ASSERT_TRUE(in) << "after " << on_bulk.size();
            if (!in->device_id) on_bulk.emplace_back(protocol::message_kind_name(in->message));
        }
        EXPECT_EQ(on_bulk, (std::vector<std::string>{"ClipFileStart", "ClipFileChunk", "ClipFileChunk",
                                                     "ClipFileChunk", "ClipFileEnd"}));
        EXPECT_EQ(log.count("accepted clipboard channel from"), 1u);
        EXPECT_EQ(log.count("[net:bulk] connected bulk clipboard channel to " + b.addr().to_string()), 1u);

        // Both channels end before their runtime does. Which end comes first (the shutdown, the other
        // side's close, or the primary session dropping the queue) is up to the scheduler.
        raise_cancel_signal(a.ctx()->shutdown);
        raise_cancel_signal(b.ctx()->shutdown);
        EXPECT_TRUE(test::eventually([&] { return log.count(" closed for ") == 2; }));
    }
}

}  // namespace
}  // namespace korvane::net
