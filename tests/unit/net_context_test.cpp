#include "net/context.hpp"
#include "net/frame.hpp"

#include <gtest/gtest.h>

#include "core/channels.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;

TEST(ShareIdentity, BothKeysAreTheCredentialHash) {
    auto id = make_share_identity("home", std::string("secret"));
    EXPECT_EQ(id.group_key, credential_hash("home", "secret"));
    EXPECT_EQ(id.password_hash, id.group_key);
    EXPECT_EQ(make_share_identity("home", std::nullopt).group_key, credential_hash("home", std::nullopt));
}

TEST(RoutedSeen, PairsAreRefusedWithinTheWindowAndAcceptedAfterIt) {
    RoutedSeen seen;
    auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    EXPECT_TRUE(seen.insert_if_new("a", 1, t0, 120s));
    EXPECT_FALSE(seen.insert_if_new("a", 1, t0 + 120s, 120s));  // exactly 120 s old is still remembered
    EXPECT_TRUE(seen.insert_if_new("a", 2, t0 + 1s, 120s));
    EXPECT_TRUE(seen.insert_if_new("b", 1, t0 + 1s, 120s));
    EXPECT_TRUE(seen.insert_if_new("a", 1, t0 + 121s, 120s));
    EXPECT_EQ(seen.size(), 3u);  // the first pair expired and came back; the others are within 120 s
}

TEST(PeerTable, IteratorsSkipTheExcludedAddressAndMatchDevicesExactly) {
    PeerTable table;
    auto a = SocketAddr::v4({10, 0, 0, 1}, 19877);
    auto b = SocketAddr::v4({10, 0, 0, 2}, 19877);
    auto c = SocketAddr::v4({10, 0, 0, 3}, 19877);
    std::vector<Receiver<OutboundMessage>> receivers;
    for (auto [addr, dev] : {std::pair{a, "dev-a"}, std::pair{b, "dev-b"}, std::pair{c, "dev-a"}}) {
        auto [tx, rx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
        receivers.push_back(std::move(rx));
        PeerEntry e;
        e.device_id = dev;
        e.sender = std::move(tx);
        table.entries.emplace(addr, std::move(e));
    }
    std::vector<SocketAddr> others;
    PeerIterator it = table.entries.begin();
    while (auto next = peer_table_next_other(table, it, b)) others.push_back(next->first);
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<SocketAddr>{a, c}));

    std::vector<SocketAddr> of_a;
    it = table.entries.begin();
    while (auto next = peer_table_next_for_device(table, it, "dev-a")) of_a.push_back(*next);
    std::sort(of_a.begin(), of_a.end());
    EXPECT_EQ(of_a, (std::vector<SocketAddr>{a, c}));
    it = table.entries.begin();
    EXPECT_FALSE(peer_table_next_for_device(table, it, "dev-A"));
}

TEST(OutboundMessage, CachesTheSameAnswersAsTheClassification) {
    using namespace protocol;
    auto envelope = [](Bytes payload) {
        return WireMessage{Routed{.origin_device_id = "b", .origin_seq = 1, .origin_addr = std::nullopt, .ttl = 3,
                                  .target_device_id = std::nullopt, .payload = std::move(payload)}};
    };
    const WireMessage key = KeyPress{.code = 4};
    const WireMessage chunk = ClipImageChunk{.id = 1, .seq = 0, .data = Bytes(8, 0)};
    const WireMessage cases[] = {
        key,
        MouseMove{.dx = 1, .dy = 2},
        chunk,
        ClipFilesEnd{.batch_id = 1, .transfer_id = 2},
        ClipTextOffer{.offer_id = 1, .size = 2, .checksum = 3},
        Heartbeat{},
        envelope(message_encode(key)),
        envelope(message_encode(chunk)),
        envelope(message_encode(envelope(message_encode(key)))),  // realtime by class, not input itself
        envelope(Bytes{0xFF, 0x00}),                              // does not decode
    };
    for (const auto& m : cases) {
        SCOPED_TRACE(m.index());
        const OutboundMessage out(m);
        EXPECT_EQ(out.traffic_class, traffic_class(m));
        EXPECT_EQ(out.bulk_transfer, is_bulk_transfer_message(m));
        EXPECT_EQ(out.realtime_input, is_realtime_input(m));
    }
}

TEST(NetContext, PostsToTheCoresChannelsAndCountsEnvelopesWithTheTimeInTheUpperBits) {
    asio::io_context io;
    auto before = unix_millis();
    auto channels = core::make_core_channels();
    auto ctx = make_net_context(io.get_executor(), "me", "host", make_share_identity("home", std::nullopt),
                                std::move(channels.net));
    auto first = ctx->next_routed_seq();
    EXPECT_EQ(first & 0xFFFF, 1u);
    EXPECT_GE(first >> 16, before);
    EXPECT_EQ(ctx->next_routed_seq(), first + 1);
    ctx->post(Listening{19877});
    auto ev = channels.events.try_receive();
    ASSERT_TRUE(ev.value);
    EXPECT_EQ(std::get<Listening>(*ev.value).port, 19877);
    EXPECT_EQ(ctx->bound_listen_port.load(), 0);
    EXPECT_EQ(ctx->shutdown.receiver_count(), 0u);
    channels.events.close();
    ctx->post(Listening{19878});  // the core is stopping: ignored
}

}  // namespace
}  // namespace korvane::net
