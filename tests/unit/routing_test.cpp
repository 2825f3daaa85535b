// Sending through the mesh: direct delivery, envelopes for targets that are not neighbours,
// broadcasts, and the relay rules a core applies to the envelopes it receives.
#include "net/routing.hpp"
#include "net/relay.hpp"

#include <gtest/gtest.h>

#include <map>

#include "net_test_support.hpp"
#include "protocol/wire_texts.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using test::key_press;

const SocketAddr kB = SocketAddr::v4({10, 0, 0, 2}, 19877);
const SocketAddr kC = SocketAddr::v4({10, 0, 0, 3}, 19877);
const SocketAddr kD = SocketAddr::v4({10, 0, 0, 4}, 19877);

WireMessage screen_info() { return ScreenInfo{.w = 800, .h = 600, .x = 0, .y = 0, .scale_milli = 1000}; }

Routed envelope(std::string origin, std::uint64_t seq, std::uint8_t ttl, std::optional<std::string> target,
                const WireMessage& payload = screen_info()) {
    return Routed{.origin_device_id = std::move(origin), .origin_seq = seq, .origin_addr = std::nullopt, .ttl = ttl,
                  .target_device_id = std::move(target), .payload = message_encode(payload)};
}

class Routing : public ::testing::Test {
protected:
    Routing() {
        ctx_->bound_listen_port = 19900;
        ctx_->routed_seen_clock = clock_;
        ctx_->local_ipv4 = [] { return std::array<std::uint8_t, 4>{10, 0, 0, 1}; };
        peers_.add(kB, "dev-b");
        peers_.add(kC, "dev-c");
    }

    OutboundEnv env() { return OutboundEnv{.clock = clock_, .trace = {}}; }

    void run(asio::awaitable<void> op) {
        bool done = false;
        asio::co_spawn(io_, std::move(op), [&](std::exception_ptr e) {
            if (e) std::rethrow_exception(e);
            done = true;
        });
        test::run_ready(io_);
        ASSERT_TRUE(done);
    }

    std::optional<LocalDelivery> relay(const SocketAddr& from, Routed r) {
        std::optional<LocalDelivery> out;
        run([](auto ctx, auto from, auto r, auto env, auto& out) -> asio::awaitable<void> {
            out = co_await apply_relay_rules(ctx, from, std::move(r), env);
        }(ctx_, from, std::move(r), env(), out));
        return out;
    }

    std::vector<WireMessage> sent(const SocketAddr& addr) { return peers_.take(addr); }
    bool nothing_sent() { return peers_.none_sent(); }

    asio::io_context io_;
    ManualClock clock_;
    test::PeerQueues peers_{io_, "dev-a"};
    std::shared_ptr<NetContext>& ctx_ = peers_.ctx;
};

TEST_F(Routing, ATargetThatIsTheConnectedPeerGetsTheBareMessage) {
    run(route_message(kB, ctx_, "dev-b", screen_info(), env()));
    run(route_message(kB, ctx_, std::nullopt, key_press(), env()));
    EXPECT_EQ(sent(kB), (std::vector<WireMessage>{screen_info(), key_press()}));
    EXPECT_TRUE(sent(kC).empty());
}

TEST_F(Routing, AnotherTargetTravelsInAnEnvelopeThroughEveryPeer) {
    const auto seq = ctx_->routed_seq.load();
    run(route_message(kB, ctx_, "dev-z", key_press(), env()));
    for (const auto& addr : {kB, kC}) {
        auto got = sent(addr);
        ASSERT_EQ(got.size(), 1u);
        const auto& r = std::get<Routed>(got[0]);
        EXPECT_EQ(r.origin_device_id, "dev-a");
        EXPECT_EQ(r.origin_seq, seq);
        EXPECT_EQ(r.origin_addr, SocketAddr::v4({10, 0, 0, 1}, 19900));
        EXPECT_EQ(r.ttl, 16);
        EXPECT_EQ(r.target_device_id, "dev-z");
        EXPECT_EQ(message_decode(r.payload), key_press());
    }
}

TEST_F(Routing, AnAddressWithoutEntryNeedsATarget) {
    test::LogRecorder logs;
    run(route_message(kD, ctx_, std::nullopt, ClipTextChunk{.id = 9, .seq = 0, .data = {}}, env()));
    EXPECT_TRUE(nothing_sent());
    EXPECT_TRUE(logs.contains("[net:route] dropping targeted message because peer is unavailable and target device is "
                              "unknown: addr=10.0.0.4:19877 msg=ClipTextChunk text=9"));
    run(route_message(kD, ctx_, "dev-d", screen_info(), env()));
    EXPECT_EQ(sent(kB).size(), 1u);
    EXPECT_EQ(sent(kC).size(), 1u);
}

TEST_F(Routing, OnlyRelayableKindsAreBroadcastAndAlwaysInAnEnvelope) {
    for (const WireMessage& m : {key_press(), WireMessage(ClipFilesRequest{}), WireMessage(envelope("dev-a", 1, 16, {}))}) {
        test::LogRecorder logs;
        run(broadcast_message(ctx_, m, env()));
        EXPECT_TRUE(nothing_sent());
        EXPECT_TRUE(logs.contains(fmt::format("[net:route] dropping non-relayable broadcast msg={}", message_kind_name(m))));
    }
    ctx_->bound_listen_port = 0;
    run(broadcast_message(ctx_, screen_info(), env()));
    for (const auto& addr : {kB, kC}) {
        auto got = sent(addr);
        ASSERT_EQ(got.size(), 1u);
        const auto& r = std::get<Routed>(got[0]);
        EXPECT_EQ(r.target_device_id, std::nullopt);
        EXPECT_EQ(r.origin_addr, std::nullopt) << "no listening port yet";
        EXPECT_EQ(message_decode(r.payload), screen_info());
    }
}

TEST_F(Routing, ALayoutSendIsLoggedOncePerPeer) {
    const WireMessage layout = ScreenLayout{.layout_version = 9, .layout_source_id = 4, .screens = {}, .deleted = {}, .recent = {}};
    test::LogRecorder logs;
    run(route_message(kB, ctx_, std::nullopt, layout, env()));
    EXPECT_EQ(logs.count("[net:layout] send direct to=10.0.0.2:19877 source=4 version=9 screens=0 deleted=0 recent=0"), 1u);
    run(broadcast_message(ctx_, layout, env()));
    EXPECT_EQ(logs.count("[net:layout] send routed to="), 2u);
    EXPECT_EQ(logs.count("[net:layout] send routed to=10.0.0.3:19877 source=4 version=9"), 1u);
}

TEST_F(Routing, TheRelayRulesByTargetAndTtl) {
    struct Case {
        std::optional<std::string> target;
        std::uint8_t ttl;
        bool delivered;
        std::optional<std::uint8_t> forwarded_ttl;
    };
    const Case cases[] = {
        {std::nullopt, 1, true, std::nullopt},
        {std::nullopt, 2, true, 1},
        {"dev-a", 5, true, std::nullopt},
        {"dev-z", 1, false, std::nullopt},
        {"dev-z", 3, false, 2},
    };
    std::uint64_t seq = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("target={} ttl={}", c.target.value_or("-"), c.ttl));
        auto got = relay(kB, envelope("dev-x", ++seq, c.ttl, c.target));
        EXPECT_EQ(got.has_value(), c.delivered);
        EXPECT_TRUE(sent(kB).empty()) << "never back to where it came from";
        auto forwarded = sent(kC);
        ASSERT_EQ(forwarded.size(), c.forwarded_ttl ? 1u : 0u);
        if (!c.forwarded_ttl) continue;
        auto expected = envelope("dev-x", seq, *c.forwarded_ttl, c.target);
        EXPECT_EQ(std::get<Routed>(forwarded[0]), expected) << "only the ttl changes";
    }
}

TEST_F(Routing, ADeliveredPayloadComesFromItsOrigin) {
    auto r = envelope("dev-x", 1, 1, std::nullopt);
    auto got = relay(kB, r);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->message, screen_info());
    EXPECT_EQ(got->device_id, "dev-x");
    EXPECT_EQ(got->addr, kB) << "without an origin address, the connection's";
    r.origin_seq = 2;
    r.origin_addr = kD;
    EXPECT_EQ(relay(kB, r)->addr, kD);
}

TEST_F(Routing, RepeatsWithinTwoMinutesAreDroppedAndAcceptedAfter) {
    EXPECT_TRUE(relay(kB, envelope("dev-x", 7, 2, std::nullopt)));
    EXPECT_EQ(sent(kC).size(), 1u);
    clock_.advance(60s);
    EXPECT_FALSE(relay(kC, envelope("dev-x", 7, 2, std::nullopt))) << "the same pair over another path";
    EXPECT_TRUE(nothing_sent());
    clock_.advance(61s);
    EXPECT_TRUE(relay(kC, envelope("dev-x", 7, 2, std::nullopt)));
    EXPECT_EQ(sent(kB).size(), 1u);
}

TEST_F(Routing, WhatIsNotForRelayingIsDropped) {
    EXPECT_FALSE(relay(kB, envelope("dev-a", 1, 16, std::nullopt)));
    EXPECT_EQ(ctx_->routed_seen->size(), 0u) << "its own envelope is dropped before the duplicate check";

    auto broken = envelope("dev-x", 1, 16, std::nullopt);
    broken.payload = {0xFF};
    EXPECT_FALSE(relay(kB, broken));

    test::LogRecorder logs;
    EXPECT_FALSE(relay(kB, envelope("dev-x", 2, 16, std::nullopt, key_press())));
    EXPECT_TRUE(logs.contains("[net:route] dropping non-relayable broadcast route origin=dev-x seq=2 msg=KeyPress"));
    EXPECT_TRUE(nothing_sent());
}

}  // namespace
}  // namespace korvane::net
