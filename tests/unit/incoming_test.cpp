#include "net/incoming.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "net_test_support.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::net {
namespace {

using namespace protocol;

const SocketAddr kAddr = SocketAddr::v4({10, 0, 0, 2}, 19877);

IncomingMessage incoming(std::int32_t x) {
    return IncomingMessage{std::string("dev-a"), MouseMove{.dx = x, .dy = 0}, 7u, kAddr};
}

// Awaits the send and stores its outcome (a lambda coroutine would outlive its own closure).
asio::awaitable<void> send_into(Sender<IncomingMessage>& tx, IncomingMessage m,
                                std::optional<std::expected<void, IncomingMessage>>& out) {
    out = co_await channel_send_incoming(tx, std::move(m));
}

TEST(ChannelSendIncoming, WaitsWhileTheChannelIsFullAndHandsTheMessageBackWhenItCloses) {
    asio::io_context io;
    auto [tx, rx] = make_channel<IncomingMessage>(1);
    ASSERT_TRUE(tx.try_send(incoming(1)).queued());

    std::optional<std::expected<void, IncomingMessage>> first;
    asio::co_spawn(io, send_into(tx, incoming(2), first), asio::detached);
    test::run_ready(io);
    EXPECT_FALSE(first.has_value());  // waiting for room
    EXPECT_EQ(std::get<MouseMove>(rx.try_receive().value->message).dx, 1);
    test::run_ready(io);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->has_value());

    std::optional<std::expected<void, IncomingMessage>> second;
    asio::co_spawn(io, send_into(tx, incoming(3), second), asio::detached);
    test::run_ready(io);
    EXPECT_FALSE(second.has_value());
    rx.close();
    test::run_ready(io);
    ASSERT_TRUE(second.has_value());
    ASSERT_FALSE(second->has_value());
    EXPECT_EQ(std::get<MouseMove>(second->error().message).dx, 3);
    EXPECT_EQ(second->error().device_id, "dev-a");
}

TEST(ClipboardActivity, OnlyBulkTransferMessagesStartTheLongIdleLimit) {
    const std::uint64_t t = 1'700'000'000'000ULL;
    const WireMessage chunk = ClipFileChunk{.transfer_id = 1, .id = 2, .target_id = 3, .seq = 0, .data = Bytes(8, 0)};
    const struct {
        WireMessage message;
        bool marks;
    } cases[] = {
        {chunk, true},
        {ClipTextStart{.id = 1, .size = 10, .checksum = 2}, true},
        {ClipImageEncodedStart{.id = 1, .format = 1, .size = 10, .checksum = 2}, true},
        {ClipText{.data = std::string(kInlineClipTextLimit + 1, 'x')}, true},
        {ClipText{.data = std::string(kInlineClipTextLimit, 'x')}, false},
        {Routed{.origin_device_id = "b", .origin_seq = 1, .origin_addr = std::nullopt, .ttl = 3,
                .target_device_id = std::nullopt, .payload = message_encode(chunk)},
         true},
        {ClipFilesOffer{.batch_id = 1, .files = {}, .cut = false}, false},
        {ClipFileList{.files = {"a.txt"}}, false},
        {ClipFilesEnd{.batch_id = 1, .transfer_id = 2}, false},
        {Heartbeat{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(message_kind_name(c.message)));
        ClipboardActivityDeadline deadline{0};
        mark_clipboard_activity(deadline, c.message, t);
        EXPECT_EQ(deadline.load(), c.marks ? t + kClipboardActivityMs : 0u);
        ClipboardActivityDeadline from_queue{0};
        mark_clipboard_activity(from_queue, OutboundMessage(c.message), t);
        EXPECT_EQ(from_queue.load(), deadline.load());
    }
}

TEST(ClipboardActivity, IsActiveUpToAndIncludingTheDeadline) {
    const std::uint64_t t = 1'700'000'000'000ULL;
    ClipboardActivityDeadline deadline{0};
    EXPECT_FALSE(clipboard_activity_active(deadline, t));
    EXPECT_FALSE(clipboard_activity_active(deadline, 0));  // a clock before the epoch reads 0
    mark_clipboard_activity(deadline, ClipImageEnd{.id = 4}, t);
    EXPECT_TRUE(clipboard_activity_active(deadline, t + kClipboardActivityMs));
    EXPECT_FALSE(clipboard_activity_active(deadline, t + kClipboardActivityMs + 1));

    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    mark_clipboard_activity(deadline, ClipImageEnd{.id = 4}, kMax - 10);
    EXPECT_EQ(deadline.load(), kMax);
    EXPECT_TRUE(clipboard_activity_active(deadline, kMax));
}

}  // namespace
}  // namespace korvane::net
