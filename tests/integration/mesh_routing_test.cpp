// Three engines in a line on 127.0.0.1: A and C are each connected to B only, so everything between
// them crosses B as an envelope. Targeted sends, broadcasts, the relay's repeat memory and ttl, and the
// cores' handling of what arrives: layouts merged through the version-and-source gate, a peer that
// leaves.
#include <gtest/gtest.h>

#include <functional>

#include "core/commands.hpp"
#include "core/core_state.hpp"
#include "core/events.hpp"
#include "core/layout_sync.hpp"
#include "core/core_links.hpp"
#include "net/routing.hpp"
#include "net_engines.hpp"
#include "net_test_support.hpp"
#include "screen_layout/screen_layout.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;
namespace sl = screen_layout;
using net::NetEvent;
using test::NetEngine;
using test::NetRuntime;
using test::eventually;

// A core on top of an engine: its run state, with the links of the running core, fed with the
// engine's events on the test's thread.
struct CoreNode {
    CoreNode(NetRuntime& rt, const std::string& device)
        : engine(rt, device), peer_links(engine.ctx()), screenshot_links(engine.ctx()) {
        state.clock = clock;
        state.links = {&input_links, &peer_links, &screenshot_links};
        state.local_device_id = device;
        state.device_name = device + "-host";
        state.capture_screen = {1920, 1080, 1000};
        state.layout = sl::default_screen_layout(1920, 1080, clock);
        sl::ScreenNode& local = *sl::local_node(state.layout);
        local.device_id = device;
        local.label = device;
        local.geometry_source_id = sl::device_source_id(device);
        local.enabled_source_id = local.geometry_source_id;
        state.layout.layout_source_id = local.geometry_source_id;
    }

    // Applies the events that arrived since the last call (only those `only` accepts, when given).
    void pump(const std::function<bool(const NetEvent&)>& only = {}) {
        auto all = engine.events_so_far();
        for (; applied < all.size(); ++applied) {
            if (!only || only(all[applied])) core::apply_core_event(state, all[applied]);
        }
    }
    bool settles(const std::function<bool()>& cond) {
        return eventually([&] {
            pump();
            return cond();
        });
    }
    const sl::ScreenNode* node_of(const std::string& device) const {
        for (const auto& n : state.layout.screens) {
            if (n.device_id == device) return &n;
        }
        return nullptr;
    }

    NetEngine engine;
    core::CaptureInputLinks input_links;  // no capture attached: the input side idles
    core::NetPeerLinks peer_links;
    core::NetScreenshotLinks screenshot_links;
    ManualClock clock;
    core::CoreState state;
    std::size_t applied = 0;
};

template <class E>
std::size_t count_events(NetEngine& e, const std::function<bool(const E&)>& pred) {
    std::size_t n = 0;
    for (const auto& ev : e.events_so_far()) {
        if (const E* x = std::get_if<E>(&ev); x && pred(*x)) ++n;
    }
    return n;
}

// Only what A's layouts say, so that the layouts the other cores send meanwhile do not interfere.
bool layout_from_a(const NetEvent& e) {
    const auto* layout = std::get_if<net::PeerScreenLayout>(&e);
    return layout && layout->device_id == "dev-a";
}

std::size_t screenshot_requests(NetEngine& e, std::uint64_t id) {
    return count_events<net::PeerScreenshotRequest>(e, [&](const auto& r) { return r.request_id == id; });
}

protocol::Routed envelope(std::uint64_t seq, std::uint8_t ttl, std::optional<std::string> target,
                          const protocol::WireMessage& payload) {
    return {.origin_device_id = "dev-x", .origin_seq = seq, .origin_addr = std::nullopt, .ttl = ttl,
            .target_device_id = std::move(target), .payload = protocol::message_encode(payload)};
}

struct MeshRouting : ::testing::Test {
    test::IsolatedHome home;  // where the cores keep their layouts
    NetRuntime rt;
    CoreNode a{rt, "dev-a"};
    CoreNode b{rt, "dev-b"};
    std::optional<CoreNode> c_node{std::in_place, rt, "dev-c"};
    CoreNode& c = *c_node;
    std::uint64_t next_marker = 1000;

    MeshRouting() {
        EXPECT_TRUE(a.engine.listen() && b.engine.listen() && c.engine.listen());
        EXPECT_TRUE(a.engine.dial(b.engine));
        EXPECT_TRUE(c.engine.dial(b.engine));
        EXPECT_TRUE(eventually([&] { return b.engine.peer_count() == 2 && a.engine.peer_count() == 1 && c.engine.peer_count() == 1; }));
    }

    void run(asio::awaitable<void> op) { asio::co_spawn(rt.io(), std::move(op), asio::use_future).get(); }

    // A's connection to B carries the envelope as it is.
    void send_to_b(protocol::Routed r) {
        run(net::send_to_peer(b.engine.addr(), a.engine.ctx(), net::OutboundMessage(protocol::WireMessage(std::move(r)))));
    }

    // A broadcast that follows what was sent before it on the same path; once it has reached B and C,
    // so has everything sent before it.
    void flush() {
        const std::uint64_t id = next_marker++;
        run(net::broadcast_message(a.engine.ctx(), protocol::ScreenshotRequest{.request_id = id}));
        EXPECT_TRUE(eventually([&] { return screenshot_requests(b.engine, id) == 1 && screenshot_requests(c.engine, id) == 1; }));
    }

    protocol::ScreenLayout layout_of_a(std::uint64_t version, std::uint64_t source) {
        auto peer = [](const std::string& device, const SocketAddr& addr, std::int32_t x) {
            protocol::LayoutScreen s;
            s.id = protocol::ScreenOwnerPeer{device, addr};
            s.device_id = device;
            s.label = device;
            s.x = x;
            s.w = 1920;
            s.h = 1080;
            s.scale_milli = 1000;
            return s;
        };
        protocol::LayoutScreen self = peer("dev-a", a.engine.addr(), 0);
        self.id = protocol::ScreenOwnerLocal{};
        return {.layout_version = version, .layout_source_id = source,
                .screens = {self, peer("dev-b", b.engine.addr(), 1920), peer("dev-c", c.engine.addr(), 3840)},
                .deleted = {}, .recent = {}};
    }
};

TEST_F(MeshRouting, ATargetedMessageReachesTheFarEndFromItsOrigin) {
    run(net::route_message(c.engine.addr(), a.engine.ctx(), "dev-c", protocol::ScreenshotRequest{.request_id = 7}));
    auto at_c = c.engine.event<net::PeerScreenshotRequest>([](const auto& e) { return e.request_id == 7; });
    ASSERT_TRUE(at_c) << "A has no connection to C: the envelope went through B";
    EXPECT_EQ(at_c->device_id, "dev-a");
    EXPECT_EQ(at_c->addr, a.engine.addr());
    flush();
    EXPECT_EQ(screenshot_requests(b.engine, 7), 0u) << "B only relays what is for C";
}

TEST_F(MeshRouting, ABroadcastLayoutIsAppliedOnceOnEveryMachine) {
    test::LogRecorder logs;
    run(net::broadcast_message(a.engine.ctx(), layout_of_a(500, 77)));
    flush();
    for (CoreNode* n : {&b, &c}) {
        EXPECT_EQ(count_events<net::PeerScreenLayout>(n->engine, [](const auto& e) { return e.device_id == "dev-a"; }), 1u);
        n->pump(layout_from_a);
        EXPECT_EQ(n->state.layout.layout_version, 500u);
        EXPECT_EQ(n->state.layout.layout_source_id, 77u);
        const auto* from_a = n->node_of("dev-a");
        ASSERT_NE(from_a, nullptr) << n->state.local_device_id;
        EXPECT_EQ(from_a->id, sl::peer_id(a.engine.addr())) << "the origin's address, not the relay's";
    }
    // A's plane, translated so that each machine's own screen stays where it is.
    EXPECT_EQ(b.node_of("dev-a")->x, -1920);
    EXPECT_EQ(b.node_of("dev-c")->x, 1920);
    EXPECT_EQ(c.node_of("dev-a")->x, -3840);
    EXPECT_EQ(c.node_of("dev-b")->x, -1920);
    EXPECT_EQ(logs.count("[core:layout] applied remote source=77 version=500"), 2u);
}

TEST_F(MeshRouting, TheVersionAndSourceGateDecidesOnEveryMachine) {
    struct Case {
        std::uint64_t version, source;
        bool accepted;
    };
    const Case cases[] = {
        {500, 77, true},
        {500, 77, false},  // the same stamp again
        {499, 77, false},  // older from the same source
        {501, 77, true},
        {300, 78, true},   // another source wins even with a lower version
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(fmt::format("{}/{}", k.version, k.source));
        test::LogRecorder logs;
        run(net::broadcast_message(a.engine.ctx(), layout_of_a(k.version, k.source)));
        flush();
        for (CoreNode* n : {&b, &c}) {
            const auto before = n->state.layout.layout_version;
            n->pump(layout_from_a);
            EXPECT_EQ(n->state.layout.layout_version, k.accepted ? k.version : before) << n->state.local_device_id;
        }
        EXPECT_EQ(logs.count("[core] ignored stale screen layout packet from="), k.accepted ? 0u : 2u);
    }
}

TEST_F(MeshRouting, RepeatsWithinTwoMinutesAreDroppedAndAcceptedAfter) {
    ManualClock clock;
    b.engine.ctx()->routed_seen_clock = clock;
    c.engine.ctx()->routed_seen_clock = clock;
    const protocol::WireMessage payload = protocol::ScreenshotRequest{.request_id = 5};
    struct Step {
        std::chrono::seconds later;
        std::size_t seen;  // deliveries so far at B and at C
    };
    for (const auto& s : {Step{0s, 1}, Step{60s, 1}, Step{61s, 2}}) {
        SCOPED_TRACE(s.later.count());
        clock.advance(s.later);
        send_to_b(envelope(5, 16, std::nullopt, payload));
        flush();
        EXPECT_EQ(screenshot_requests(b.engine, 5), s.seen);
        EXPECT_EQ(screenshot_requests(c.engine, 5), s.seen);
    }
}

TEST_F(MeshRouting, TheTtlBoundsHowFarAnEnvelopeTravels) {
    struct Case {
        std::optional<std::string> target;
        std::uint8_t ttl;
        bool at_b, at_c;
    };
    const Case cases[] = {
        {std::nullopt, 1, true, false},  // delivered, not forwarded
        {std::nullopt, 2, true, true},
        {"dev-c", 1, false, false},      // for another machine, with no hop left
        {"dev-c", 2, false, true},
        {"dev-b", 1, true, false},
    };
    std::uint64_t seq = 100;
    for (const auto& k : cases) {
        SCOPED_TRACE(fmt::format("target={} ttl={}", k.target.value_or("-"), k.ttl));
        ++seq;
        send_to_b(envelope(seq, k.ttl, k.target, protocol::ScreenshotRequest{.request_id = seq}));
        flush();
        EXPECT_EQ(screenshot_requests(b.engine, seq), k.at_b ? 1u : 0u);
        EXPECT_EQ(screenshot_requests(c.engine, seq), k.at_c ? 1u : 0u);
    }
}

TEST_F(MeshRouting, APeerThatLeavesIsMarkedOfflineEverywhere) {
    ASSERT_TRUE(eventually([&] {
        for (CoreNode* n : {&a, &b, &c}) n->pump();
        const auto* na = b.node_of("dev-a");
        const auto* nc = b.node_of("dev-c");
        return na && na->online && nc && nc->online;
    }));
    // The layouts that connections make the cores send carry the stamp they all adopted first; a layout
    // the user arranged on B carries a new one, and tells A of C.
    core::apply_core_command(b.state, core_ipc::ApplyScreenLayout{b.state.layout});
    ASSERT_TRUE(a.settles([&] { return a.node_of("dev-c") != nullptr; }));
    EXPECT_FALSE(a.node_of("dev-c")->online) << "A has no connection to C";

    const auto layouts_at_a = [&] {
        return count_events<net::PeerScreenLayout>(a.engine, [](const auto& e) { return e.device_id == "dev-b"; });
    };
    const std::size_t before = layouts_at_a();
    c_node.reset();
    ASSERT_TRUE(b.settles([&] { return !b.node_of("dev-c")->online; }));
    EXPECT_TRUE(b.node_of("dev-a")->online);
    // B's disconnect handler broadcasts its layout; A keeps C offline.
    ASSERT_TRUE(a.settles([&] { return layouts_at_a() > before; }));
    ASSERT_NE(a.node_of("dev-c"), nullptr);
    EXPECT_FALSE(a.node_of("dev-c")->online);
}

}  // namespace
}  // namespace korvane
