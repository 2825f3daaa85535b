// The layout, sharing-state and device messages this core sends, and the merge of what peers send:
// the version-and-source gates, the translation into this machine's plane and the remembered lists.
#include <gtest/gtest.h>

#include <climits>

#include "core/layout_sync.hpp"
#include "core_fixture.hpp"
#include "screen_layout/screen_layout.hpp"
#include "screen_layout_fixtures.hpp"

namespace korvane::core {
namespace {

namespace sl = screen_layout;
using protocol::LayoutScreen;
using test::addr4;

const SocketAddr kSender = addr4(2);
const std::string kSenderDevice = "dev-b";

LayoutScreen entry(protocol::ScreenOwner owner, std::optional<std::string> device, std::int32_t x, std::int32_t y = 0) {
    LayoutScreen e;
    e.id = std::move(owner);
    e.device_id = std::move(device);
    e.label = "";
    e.online = true;
    e.enabled = true;
    e.enabled_version = 1;
    e.x = x;
    e.y = y;
    e.w = 1920;
    e.h = 1080;
    e.scale_milli = 1000;
    return e;
}
// The sender's own screen.
LayoutScreen sender_screen(std::int32_t x, std::int32_t y = 0) {
    auto e = entry(protocol::ScreenOwnerLocal{}, std::nullopt, x, y);
    e.label = "B";
    return e;
}
// A screen the sender knows of another machine.
LayoutScreen peer_screen(const std::string& device, const SocketAddr& addr, std::int32_t x, std::int32_t y = 0) {
    return entry(protocol::ScreenOwnerPeer{device, addr}, device, x, y);
}

class LayoutSync : public test::CoreFixture {
protected:
    // The sender's view of this machine.
    LayoutScreen me(std::int32_t x, std::int32_t y = 0) const { return peer_screen(state.local_device_id, addr4(1), x, y); }

    net::PeerScreenLayout packet(std::uint64_t version, std::uint64_t source, std::vector<LayoutScreen> screens,
                                 std::vector<LayoutScreen> deleted = {}, std::vector<LayoutScreen> recent = {}) const {
        return {kSender, kSenderDevice, version, source, std::move(screens), std::move(deleted), std::move(recent)};
    }
    void apply(const net::PeerScreenLayout& p) { apply_remote_layout(state, p); }
    sl::ScreenNode* screen_of(const std::string& device) {
        for (auto& n : state.layout.screens) {
            if (n.device_id == device) return &n;
        }
        return nullptr;
    }
    void stamp(std::uint64_t version, std::uint64_t source) {
        state.layout.layout_version = version;
        state.layout.layout_source_id = source;
    }
    void move_local(std::int32_t x) { sl::local_node(state.layout)->x = x; }
};

TEST_F(LayoutSync, TheLayoutGateComparesVersionsOnlyWithinOneSource) {
    struct Case {
        std::uint64_t held_version, held_source, version, source;
        bool accepted;
    };
    const Case cases[] = {
        {10, 5, 9, 7, true}, {10, 5, 10, 5, false}, {10, 5, 11, 5, true},
        {11, 0, 12, 0, true}, {12, 0, 12, 0, false}, {12, 0, 12, 7, false},
    };
    for (const auto& c : cases) {
        stamp(c.held_version, c.held_source);
        test::LogRecorder logs;
        apply(packet(c.version, c.source, {sender_screen(1920), me(0)}));
        EXPECT_EQ(logs.contains("[core] ignored stale screen layout packet from=192.168.1.2:19877 device=dev-b"),
                  !c.accepted)
            << c.version << "/" << c.source << " against " << c.held_version << "/" << c.held_source;
        EXPECT_TRUE(logs.contains(fmt::format("[core:layout] recv from=192.168.1.2:19877 device=dev-b source={} "
                                              "version={} screens=2 deleted=0 recent=0",
                                              c.source, c.version)));
        if (c.accepted) {
            EXPECT_EQ(state.layout.layout_version, c.version);
            EXPECT_EQ(state.layout.layout_source_id, c.source);
        } else {
            EXPECT_EQ(state.layout.layout_version, c.held_version);
        }
    }
}

TEST_F(LayoutSync, TheSendersScreensLandTranslatedByTheAnchor) {
    struct Case {
        std::int32_t local_x;
        std::int32_t expected_x;
    };
    for (const auto& c : {Case{0, 1920}, Case{-500, 1420}}) {
        state.layout.screens.resize(1);
        move_local(c.local_x);
        stamp(1, 0);
        test::LogRecorder logs;
        links.clear();
        apply(packet(100, 7, {sender_screen(1920, 0), me(0, 0)}));
        const auto* b = sl::find_screen_node(state.layout.screens, sl::peer_id(kSender));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->x, c.expected_x);
        EXPECT_EQ(b->device_id, kSenderDevice);
        EXPECT_EQ(b->label, "B");
        EXPECT_FALSE(b->online) << "not connected as far as this core knows";
        EXPECT_EQ(b->geometry_version, 100u);
        EXPECT_EQ(b->geometry_source_id, 7u);
        EXPECT_EQ(sl::screen_node_key(state.layout.recent.at(0)), "device:dev-b");
        EXPECT_EQ(links.calls, std::vector<std::string>{"publish_layout_to_router"}) << "a merged layout is not broadcast";
        EXPECT_TRUE(logs.contains(
            "[core:layout] applied remote source=7 version=100 screens=2 deleted=0 recent=0"));
        ASSERT_EQ(state.known_peers->peers.size(), 1u);
    }
}

// The sender's own screen is the sender's, whatever device id its entry claims: a peer cannot file
// its screen under another machine's identity.
TEST_F(LayoutSync, TheSendersOwnScreenTakesTheSendersDeviceId) {
    auto own = sender_screen(1920, 0);
    own.device_id = "dev-z";
    apply(packet(100, 7, {own, me(0, 0)}));
    const auto* b = sl::find_screen_node(state.layout.screens, sl::peer_id(kSender));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->device_id, kSenderDevice);
    EXPECT_EQ(screen_of("dev-z"), nullptr);
}

TEST_F(LayoutSync, CoordinatesThatDoNotFitAreClampedWithAWarning) {
    struct Case {
        std::int32_t origin, value, self;
        std::int32_t result;
        const char* log;
    };
    const Case cases[] = {
        {1000, INT32_MAX - 500, 0, INT32_MAX,
         "[layout:sync] remote x coordinate overflow local_origin=1000 remote_value=2147483147 remote_self=0 "
         "result=2147484147 clamped=2147483647"},
        {-1000, INT32_MIN + 10, 0, INT32_MIN,
         "[layout:sync] remote x coordinate underflow local_origin=-1000 remote_value=-2147483638 remote_self=0 "
         "result=-2147484638 clamped=-2147483648"},
        {-500, 1920, 0, 1420, nullptr},
    };
    for (const auto& c : cases) {
        test::LogRecorder logs;
        EXPECT_EQ(translate_remote_coordinate(c.origin, c.value, c.self, "x"), c.result);
        auto records = logs.records();
        if (!c.log) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, c.log);
        EXPECT_EQ(records[0].target, "korvane::screen_layout");
        EXPECT_EQ(records[0].level, logging::Level::Warn);
    }
}

TEST_F(LayoutSync, AnEntryDescribingThisMachineNeverBecomesAPeerNode) {
    EXPECT_FALSE(layout_screen_to_node(kSender, kSenderDevice, state.local_device_id, me(0)));
    auto other = layout_screen_to_node(kSender, kSenderDevice, state.local_device_id, sender_screen(5));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->id, sl::peer_id(kSender));
    EXPECT_EQ(other->device_id, kSenderDevice);
    auto blank = sender_screen(5);
    blank.label = "  ";
    blank.w = 0;
    blank.scale_milli = 0;
    auto n = layout_screen_to_node(kSender, kSenderDevice, state.local_device_id, blank);
    EXPECT_EQ(n->label, "192.168.1.2:19877");
    EXPECT_EQ(n->w, 1u);
    EXPECT_EQ(n->scale_milli, 250u);
    EXPECT_EQ(n->geometry_version, 0u);

    apply(packet(100, 7, {sender_screen(1920), me(0), me(3840)}));
    EXPECT_EQ(state.layout.screens.size(), 2u) << "the second entry about this machine is skipped";
}

TEST_F(LayoutSync, WithoutAnAnchorOnlyTheRememberedListsChange) {
    stamp(5, 3);
    const auto screens_before = state.layout.screens;
    apply(packet(100, 7, {peer_screen("dev-c", addr4(3), 0), peer_screen("dev-d", addr4(4), 1920)},
                 {peer_screen("dev-e", addr4(5), 0)}, {peer_screen("dev-f", addr4(6), 0)}));
    EXPECT_EQ(state.layout.screens, screens_before);
    EXPECT_EQ(state.layout.layout_version, 5u);
    EXPECT_EQ(state.layout.layout_source_id, 3u);
    ASSERT_EQ(state.layout.deleted.size(), 1u);
    EXPECT_EQ(state.layout.deleted[0].device_id, "dev-e");
    std::vector<std::string> recent;
    for (const auto& n : state.layout.recent) recent.push_back(sl::screen_node_key(n));
    EXPECT_EQ(recent, (std::vector<std::string>{"device:dev-f", "device:dev-e"}));
    EXPECT_EQ(state.layout.recent[0].geometry_version, 100u) << "recent entries take the packet's stamp";
}

TEST_F(LayoutSync, AMachineDeletedHereStaysDeletedAndTakesTheNewerPosition) {
    auto gone = test::peer_node(3, {.x = 50, .online = false, .device_id = "dev-c"});
    gone.geometry_version = 10;
    gone.geometry_source_id = 9;
    state.layout.deleted = {gone};
    apply(packet(100, 7, {sender_screen(1920), me(0), peer_screen("dev-c", addr4(3), 3840, 0)}));
    EXPECT_EQ(screen_of("dev-c"), nullptr);
    ASSERT_EQ(state.layout.deleted.size(), 1u);
    EXPECT_EQ(state.layout.deleted[0].x, 3840);
    EXPECT_EQ(state.layout.deleted[0].geometry_version, 100u);
    EXPECT_NE(screen_of(kSenderDevice), nullptr);
}

TEST_F(LayoutSync, TheSendersDeletionRemovesAScreenWhenItsStampWins) {
    struct Case {
        std::uint64_t held_version, held_source, version, source;
        bool removed;
    };
    const Case cases[] = {
        {50, 7, 100, 7, true},
        {150, 7, 100, 7, false},
        {150, 9, 100, 7, true},
    };
    for (const auto& c : cases) {
        state.layout.screens.resize(1);
        state.layout.deleted.clear();
        state.layout.recent.clear();
        stamp(1, 0);
        auto b = test::peer_node(3, {.x = 1920, .device_id = "dev-c"});
        b.geometry_version = c.held_version;
        b.geometry_source_id = c.held_source;
        state.layout.screens.push_back(b);
        apply(packet(c.version, c.source, {sender_screen(1920), me(0)}, {peer_screen("dev-c", addr4(3), 0)}));
        EXPECT_EQ(screen_of("dev-c") == nullptr, c.removed) << c.held_version << "/" << c.held_source;
        if (!c.removed) continue;
        ASSERT_FALSE(state.layout.deleted.empty());
        EXPECT_EQ(state.layout.deleted[0].device_id, "dev-c");
        EXPECT_EQ(state.layout.deleted[0].geometry_version, c.version);
        EXPECT_EQ(state.layout.deleted[0].x, 1920) << "the node as this core had it";
    }
}

TEST_F(LayoutSync, StaleGeometryFromTheSameSourceIsLoggedAndKept) {
    struct Case {
        std::uint64_t source;
        bool applied;
    };
    for (const auto& c : {Case{7, false}, Case{8, true}}) {
        state.layout.screens.resize(1);
        auto b = test::peer_node(2, {.x = 1920, .device_id = kSenderDevice});
        b.label = "B";
        b.geometry_version = 200;
        b.geometry_source_id = 7;
        state.layout.screens.push_back(b);
        stamp(1, 0);
        test::LogRecorder logs;
        apply(packet(100, c.source, {sender_screen(1920, 1080), me(0)}));
        EXPECT_EQ(screen_of(kSenderDevice)->y, c.applied ? 1080 : 0) << c.source;
        EXPECT_EQ(logs.contains("[layout:sync] ignored stale geometry id=Peer(192.168.1.2:19877) label=B "
                                "incoming_source=7 incoming_version=100 current_source=7 current_version=200 "
                                "incoming=(1920, 1080) 1920x1080 current=(1920, 0) 1920x1080"),
                  !c.applied);
    }
}

TEST_F(LayoutSync, TheAnchorsSharingStateReachesTheLocalScreenAndSharingFollows) {
    auto anchor = me(0);
    anchor.enabled = true;
    anchor.enabled_version = sl::local_node(state.layout)->enabled_version + 1;
    anchor.enabled_source_id = sl::local_node(state.layout)->enabled_source_id;
    ASSERT_FALSE(state.sharing_enabled);
    apply(packet(100, 7, {sender_screen(1920), anchor}));
    EXPECT_TRUE(sl::local_node(state.layout)->enabled);
    EXPECT_TRUE(state.sharing_enabled);
    EXPECT_EQ(links.calls, (std::vector<std::string>{"set_capturing true", "publish_layout_to_router"}));
}

TEST_F(LayoutSync, OutgoingMessagesDescribeTheLayout) {
    state.layout.screens.push_back(test::peer_node(2, {.x = 1920}));
    state.layout.screens.push_back(test::peer_node(3, {.x = 3840, .device_id = "dev-c"}));
    state.layout.deleted = {test::peer_node(4, {.device_id = "dev-d"})};
    state.layout.recent = {test::peer_node(3, {.device_id = "dev-c"}), test::peer_node(5, {.device_id = "dev-e"})};
    state.layout.layout_version = 42;
    auto m = layout_message(state.layout);
    EXPECT_EQ(m.layout_version, 42u);
    EXPECT_EQ(m.layout_source_id, sl::layout_source(state.layout));
    ASSERT_EQ(m.screens.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<protocol::ScreenOwnerLocal>(m.screens[0].id));
    EXPECT_EQ(std::get<protocol::ScreenOwnerPeer>(m.screens[1].id),
              (protocol::ScreenOwnerPeer{"192.168.1.2:19877", addr4(2)}));
    EXPECT_EQ(m.screens[1].device_id, std::nullopt);
    EXPECT_EQ(std::get<protocol::ScreenOwnerPeer>(m.screens[2].id).device_id, "dev-c");
    EXPECT_EQ(m.screens[2].x, 3840);
    ASSERT_EQ(m.recent.size(), 2u) << "the deleted machine, then the recent one not arranged";
    EXPECT_EQ(m.recent[0].device_id, "dev-d");
    EXPECT_EQ(m.recent[1].device_id, "dev-e");

    const auto& local = *sl::local_node(state.layout);
    EXPECT_EQ(share_state_message(state.layout),
              (protocol::ScreenShareState{local.online, local.enabled, local.enabled_version, local.enabled_source_id}));
    EXPECT_EQ(share_state_message(sl::ScreenLayout{}), protocol::ScreenShareState{});
}

TEST_F(LayoutSync, AShareStateIsMergedWhenItsStampWins) {
    struct Case {
        bool enabled;
        std::uint64_t version, source;
        bool changed;
    };
    const Case cases[] = {
        {true, 10, 5, true},
        {true, 10, 5, false},  // the same source and version as held
        {false, 9, 5, false},
        {false, 9, 6, true},
    };
    for (const auto& c : cases) {
        links.clear();
        apply_remote_share_state(state, {kSender, kSenderDevice, true, c.enabled, c.version, c.source});
        const auto* b = screen_of(kSenderDevice);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(links.count("broadcast_layout"), c.changed ? 1u : 0u) << c.version << "/" << c.source;
        if (!c.changed) continue;
        EXPECT_EQ(b->enabled, c.enabled);
        EXPECT_EQ(b->enabled_version, c.version);
        EXPECT_EQ(state.layout.recent.at(0).enabled_version, c.version);
        EXPECT_EQ(links.calls, (std::vector<std::string>{"publish_layout_to_router", "broadcast_layout"}));
    }
}

}  // namespace
}  // namespace korvane::core
