#include "screen_layout/model.hpp"

#include <gtest/gtest.h>

#include "record/codec.hpp"
#include "screen_layout_fixtures.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"

namespace korvane::screen_layout {
namespace {

using test::addr4;
using test::bytes_of;
using test::local_node_at;
using test::peer_node;

constexpr std::uint64_t kNow = 1'700'000'000'000ULL;

std::vector<ScreenNodeId> ids(const std::vector<ScreenNode>& nodes) {
    std::vector<ScreenNodeId> out;
    for (const ScreenNode& n : nodes) out.push_back(n.id);
    return out;
}

std::vector<ScreenNodeId> peer_ids(std::initializer_list<int> lasts) {
    std::vector<ScreenNodeId> out;
    for (int last : lasts) out.push_back(peer_id(addr4(static_cast<std::uint8_t>(last))));
    return out;
}

// ---- records ------------------------------------------------------------------------------------

TEST(ScreenLayoutRecord, GoldenBytesOfAPeerNode) {
    ScreenNode n;
    n.id = peer_id(SocketAddr::v4({10, 0, 0, 2}, 19877));
    n.device_id = "d";
    n.label = "L";
    n.online = true;
    n.enabled = false;
    n.enabled_version = 2;
    n.enabled_source_id = 3;
    n.geometry_version = 4;
    n.geometry_source_id = 5;
    n.x = -1;
    n.y = 2;
    n.w = 1920;
    n.h = 1080;
    n.scale_milli = 1250;
    const auto want = bytes_of({
        1, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 2, 0xA5, 0x4D,  // Peer(10.0.0.2:19877)
        1, 1, 0, 0, 0, 0, 0, 0, 0, 'd',                   // Some("d")
        1, 0, 0, 0, 0, 0, 0, 0, 'L',                      // label
        1, 0,                                             // online, enabled
        2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,   // enabled stamp
        4, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0,   // geometry stamp
        0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0,               // x, y
        0x80, 7, 0, 0, 0x38, 4, 0, 0, 0xE2, 4, 0, 0,      // w, h, scale_milli
    });
    EXPECT_EQ(record::encode(n), want);
    auto back = record::decode<ScreenNode>(want);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, n);
}

TEST(ScreenLayoutRecord, GoldenBytesOfALayout) {
    ScreenLayout layout;
    layout.layout_version = 7;
    layout.layout_source_id = 9;
    ScreenNode local;
    local.w = 1;
    local.h = 1;
    layout.screens = {local};
    const auto want = bytes_of({
        7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,  // layout stamp
        1, 0, 0, 0, 0, 0, 0, 0,                          // one screen
        0, 0, 0, 0,                                      // Local
        0,                                               // no device id
        0, 0, 0, 0, 0, 0, 0, 0,                          // empty label
        0, 0,                                            // online, enabled
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // enabled stamp
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // geometry stamp
        0, 0, 0, 0, 0, 0, 0, 0,                          // x, y
        1, 0, 0, 0, 1, 0, 0, 0, 0xE8, 3, 0, 0,           // w, h, scale_milli
        0, 0, 0, 0, 0, 0, 0, 0,                          // no deleted
        0, 0, 0, 0, 0, 0, 0, 0,                          // no recent
    });
    EXPECT_EQ(serialize_screen_layout(layout), want);
    EXPECT_EQ(screen_layout_size(layout), want.size());
    auto back = record::decode<ScreenLayout>(want);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, layout);
}

TEST(ScreenLayoutRecord, AnUnknownIdVariantIsADecodeFailure) {
    auto bytes = record::encode(peer_node(2, {}));
    bytes[0] = 2;
    auto r = record::decode<ScreenNode>(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, record::DecodeError::Kind::BadVariant);
}

TEST(ScreenLayoutRecord, IdsPrintAsLocalOrPeerWithTheAddress) {
    EXPECT_EQ(to_string(ScreenNodeId{Local{}}), "Local");
    EXPECT_EQ(fmt::format("{}", peer_id(addr4(5))), "Peer(192.168.1.5:19877)");
}

// ---- keys and lookup ----------------------------------------------------------------------------

TEST(ScreenNodeKey, DeviceIdThenLocalThenAddress) {
    struct Case {
        ScreenNodeId id;
        std::optional<std::string> device_id;
        std::string key;
    };
    std::array<std::uint8_t, 16> v6{0xfe, 0x80};
    v6[15] = 1;
    const Case cases[] = {
        {Local{}, std::nullopt, "local"},
        {Local{}, " dev ", "device: dev "},
        {Local{}, "  ", "local"},
        {peer_id(addr4(7)), std::nullopt, "addr:192.168.1.7:19877"},
        {peer_id(addr4(7)), "\t", "addr:192.168.1.7:19877"},
        {peer_id(addr4(7)), "abc", "device:abc"},
        {peer_id(SocketAddr::v6(v6, 19877)), std::nullopt, "addr:[fe80::1]:19877"},
    };
    for (const auto& c : cases) {
        ScreenNode n;
        n.id = c.id;
        n.device_id = c.device_id;
        EXPECT_EQ(screen_node_key(n), c.key);
    }
}

TEST(ScreenNodeLookup, ForPeerPrefersTheDeviceIdAndMatchesIgnoreBlankIds) {
    std::vector<ScreenNode> nodes = {peer_node(1, {.device_id = "a"}), peer_node(2, {.device_id = "b"})};
    EXPECT_EQ(find_screen_node(nodes, peer_id(addr4(2))), &nodes[1]);
    EXPECT_EQ(find_screen_node(nodes, peer_id(addr4(3))), nullptr);
    EXPECT_EQ(find_screen_node_for_peer(nodes, peer_id(addr4(1)), "b"), &nodes[1]);
    EXPECT_EQ(find_screen_node_for_peer(nodes, peer_id(addr4(1)), "zz"), &nodes[0]);
    EXPECT_EQ(find_screen_node_for_peer(nodes, peer_id(addr4(1)), std::nullopt), &nodes[0]);

    EXPECT_TRUE(screen_node_matches(nodes[0], peer_id(addr4(9)), "a"));
    EXPECT_TRUE(screen_node_matches(nodes[0], peer_id(addr4(1)), std::nullopt));
    EXPECT_FALSE(screen_node_matches(nodes[0], peer_id(addr4(9)), std::nullopt));
    ScreenNode blank = peer_node(4, {.device_id = " "});
    EXPECT_FALSE(screen_node_matches(blank, peer_id(addr4(9)), " "));
}

// ---- geometry -----------------------------------------------------------------------------------

TEST(LogicalScreenSize, DividesByTheClampedScaleAndRounds) {
    struct Case {
        std::uint32_t px, scale;
        std::int32_t want;
    };
    const Case cases[] = {
        {1920, 1000, 1920}, {3840, 2000, 1920}, {2160, 2000, 1080}, {1366, 1500, 911},
        {3, 2000, 2},       {5, 2000, 3},       {0, 1000, 1},       {1, 8000, 1},
        {1920, 100, 7680},  {1920, 9000, 240},  {1920, 0, 7680},    {0xFFFFFFFFu, 250, 2147483647},
        {0xFFFFFFFFu, 1000, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(logical_screen_size(c.px, c.scale), c.want) << c.px << " @ " << c.scale;
}

TEST(ScreenRectTests, EdgesCornersAndOverlaps) {
    const ScreenRect a{0, 0, 100, 100};
    struct Case {
        const char* what;
        ScreenRect b;
        bool intersects, touches;
    };
    const Case cases[] = {
        {"overlapping", {50, 50, 100, 100}, true, false},
        {"right edge, full", {100, 0, 100, 100}, false, true},
        {"right edge, part", {100, 90, 100, 100}, false, true},
        {"bottom edge, part", {-50, 100, 100, 100}, false, true},
        {"left edge", {-100, 10, 100, 10}, false, true},
        {"top edge", {10, -10, 10, 10}, false, true},
        {"corner only", {100, 100, 100, 100}, false, false},
        {"corner only, above left", {-100, -100, 100, 100}, false, false},
        {"apart", {101, 0, 100, 100}, false, false},
        {"inside", {10, 10, 10, 10}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rect_intersects(a, c.b), c.intersects) << c.what;
        EXPECT_EQ(rect_intersects(c.b, a), c.intersects) << c.what;
        EXPECT_EQ(rect_touches(a, c.b), c.touches) << c.what;
        EXPECT_EQ(rect_touches(c.b, a), c.touches) << c.what;
    }
}

TEST(ScreenRectTests, LogicalRectUsesTheScale) {
    auto n = peer_node(1, {.x = 5, .y = -6, .w = 3840, .h = 2160, .scale_milli = 2000});
    EXPECT_EQ(screen_logical_rect(n), (ScreenRect{5, -6, 1920, 1080}));
}

// ---- stamps -------------------------------------------------------------------------------------

TEST(Stamps, NeverGoBackwardsAndSaturate) {
    struct Case {
        std::uint64_t old, now, want;
    };
    const Case cases[] = {
        {0, kNow, kNow},
        {kNow - 1, kNow, kNow},
        {kNow, kNow, kNow + 1},
        {kNow + 500, kNow, kNow + 501},
        {5, 1, 6},  // a clock before the epoch reads 1
        {UINT64_MAX - 1, kNow, UINT64_MAX},
        {UINT64_MAX, kNow, UINT64_MAX},
        {UINT64_MAX, UINT64_MAX, UINT64_MAX},
    };
    for (const auto& c : cases) {
        ManualClock clock(c.now);
        ScreenNode n;
        n.geometry_version = c.old;
        n.enabled_version = c.old;
        n.geometry_source_id = 11;
        n.enabled_source_id = 12;
        stamp_screen_geometry(n, 0, clock);
        stamp_screen_enabled(n, 7, clock);
        EXPECT_EQ(n.geometry_version, c.want) << c.old;
        EXPECT_EQ(n.enabled_version, c.want) << c.old;
        EXPECT_EQ(n.geometry_source_id, 11u) << "source 0 keeps the stored one";
        EXPECT_EQ(n.enabled_source_id, 7u);

        ScreenLayout layout;
        layout.layout_version = c.old;
        stamp_layout(layout, 3, clock);
        EXPECT_EQ(layout.layout_version, c.want);
        EXPECT_EQ(layout.layout_source_id, 3u);
    }
}

TEST(Stamps, DeviceSourceIdsHashTheUntrimmedText) {
    EXPECT_EQ(device_source_id(""), 0u);
    EXPECT_EQ(device_source_id(" \t"), 0u);
    EXPECT_EQ(device_source_id("foobar"), 0x85944171f73967e8ULL);
    EXPECT_EQ(device_source_id(" foobar"), fnv1a64(" foobar"));
}

TEST(Stamps, LocalSourceAndLayoutSourceFallBackInTheirOwnOrders) {
    struct Case {
        const char* what;
        bool has_local;
        std::optional<std::string> device_id;
        std::uint64_t geometry_source, layout_source_id;
        std::uint64_t local_source, peer_source;
    };
    const std::uint64_t dev = fnv1a64("dev");
    const Case cases[] = {
        {"everything set", true, "dev", 20, 30, dev, 30},
        {"blank device id", true, "  ", 20, 30, 20, 30},
        {"no layout source", true, "dev", 20, 0, dev, 20},
        {"only the device id", true, "dev", 0, 0, dev, dev},
        {"only the layout source", true, std::nullopt, 0, 30, 30, 30},
        {"nothing", true, std::nullopt, 0, 0, 1, 1},
        {"no Local node", false, std::nullopt, 0, 30, 30, 30},
        {"no Local node, nothing", false, std::nullopt, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        ScreenLayout layout;
        layout.layout_source_id = c.layout_source_id;
        ScreenNode n =
            c.has_local ? local_node_at({.device_id = c.device_id}) : peer_node(1, {.device_id = c.device_id});
        n.geometry_source_id = c.geometry_source;
        layout.screens.push_back(n);
        EXPECT_EQ(next_local_stamp_source(layout), c.local_source) << c.what;
        EXPECT_EQ(layout_source(layout), c.peer_source) << c.what;
    }
}

// ---- construction and normalisation ---------------------------------------------------------------

TEST(LocalScreen, NewNodeAndDefaultLayout) {
    ManualClock clock(kNow);
    ScreenNode n = new_local_screen_node(0, 0, clock);
    EXPECT_TRUE(is_local(n.id));
    EXPECT_EQ(n.label, "This device");
    EXPECT_FALSE(n.device_id);
    EXPECT_TRUE(n.online && n.enabled);
    EXPECT_EQ(n.enabled_version, kNow);
    EXPECT_EQ(n.geometry_version, kNow);
    EXPECT_EQ(n.enabled_source_id + n.geometry_source_id, 0u);
    EXPECT_EQ(n.w, 1u);
    EXPECT_EQ(n.h, 1u);
    EXPECT_EQ(n.scale_milli, 1000u);

    ScreenLayout d = default_screen_layout(1920, 1080, clock);
    ASSERT_EQ(d.screens.size(), 1u);
    EXPECT_EQ(d.screens[0].w, 1920u);
    EXPECT_EQ(d.layout_version, 1u);
    EXPECT_EQ(d.layout_source_id, 0u);
    EXPECT_TRUE(d.deleted.empty() && d.recent.empty());
}

TEST(LocalScreen, GeometrySetterClampsAndStampsOnlyChanges) {
    struct Case {
        std::uint32_t w, h, scale;
        std::uint32_t want_w, want_h, want_scale;
    };
    const Case cases[] = {
        {0, 0, 100, 1, 1, 250},
        {2560, 1440, 9000, 2560, 1440, 8000},
        {2560, 1440, 250, 2560, 1440, 250},
    };
    for (const auto& c : cases) {
        ManualClock clock(kNow);
        ScreenLayout layout;
        layout.screens = {local_node_at({.device_id = "dev"})};
        EXPECT_TRUE(set_local_screen_geometry(layout, c.w, c.h, c.scale, clock));
        const ScreenNode& n = layout.screens[0];
        EXPECT_EQ(n.w, c.want_w);
        EXPECT_EQ(n.h, c.want_h);
        EXPECT_EQ(n.scale_milli, c.want_scale);
        EXPECT_EQ(n.geometry_version, kNow);
        EXPECT_EQ(n.geometry_source_id, fnv1a64("dev"));
        clock.advance(std::chrono::milliseconds(5));
        EXPECT_FALSE(set_local_screen_geometry(layout, c.w, c.h, c.scale, clock));
        EXPECT_EQ(layout.screens[0].geometry_version, kNow) << "a second call stamps nothing";
    }
    ScreenLayout none;
    EXPECT_FALSE(set_local_screen_geometry(none, 1, 1, 1000));
}

TEST(LocalScreen, OnlineAndEnabledSettersStampTheEnabledPairOnChange) {
    using Setter = bool (*)(ScreenLayout&, bool, const Clock&);
    struct Case {
        const char* name;
        Setter set;
        bool ScreenNode::*flag;
    };
    const Case cases[] = {
        {"online", &set_local_screen_online, &ScreenNode::online},
        {"enabled", &set_local_screen_enabled, &ScreenNode::enabled},
    };
    for (const auto& c : cases) {
        ManualClock clock(kNow);
        ScreenLayout layout;
        layout.screens = {peer_node(1, {}), local_node_at({.online = true, .enabled = true, .device_id = "dev"})};
        const ScreenNode before = layout.screens[1];
        EXPECT_FALSE(c.set(layout, true, clock)) << c.name;
        EXPECT_EQ(layout.screens[1], before) << c.name << ": an unchanged flag stamps nothing";
        EXPECT_TRUE(c.set(layout, false, clock)) << c.name;
        const ScreenNode& n = layout.screens[1];
        EXPECT_FALSE(n.*c.flag) << c.name;
        EXPECT_EQ(n.enabled_version, kNow) << c.name;
        EXPECT_EQ(n.enabled_source_id, fnv1a64("dev")) << c.name;
        EXPECT_EQ(n.geometry_version, before.geometry_version) << c.name;
        EXPECT_EQ(layout.screens[0], peer_node(1, {})) << c.name << ": only the Local node changes";
        ScreenLayout none;
        EXPECT_FALSE(c.set(none, true, clock)) << c.name;
    }
}

TEST(Normalisation, KeepsTheFirstLocalNodeAndNoLocalInTheLists) {
    ManualClock clock(kNow);
    ScreenLayout layout;
    ScreenNode first = local_node_at({.device_id = "first"});
    ScreenNode second = local_node_at({.x = 5000, .device_id = "second"});
    layout.screens = {peer_node(1, {.x = 1920}), first, second};
    layout.deleted = {local_node_at({.device_id = "gone"}), peer_node(9, {})};
    layout.recent = {local_node_at({})};
    local_screen_layout(layout, 1920, 1080, 1000, clock);

    ASSERT_EQ(layout.screens.size(), 2u);
    EXPECT_EQ(layout.screens[1].device_id, "first");
    EXPECT_EQ(ids(layout.deleted), peer_ids({9}));
    EXPECT_TRUE(layout.recent.empty());
}

TEST(Normalisation, AddsAMissingLocalNodeAtTheFront) {
    ManualClock clock(kNow);
    ScreenLayout layout;
    layout.screens = {peer_node(1, {.x = 1920})};
    local_screen_layout(layout, 1920, 1080, 1000, clock);
    ASSERT_EQ(layout.screens.size(), 2u);
    EXPECT_TRUE(is_local(layout.screens[0].id));
    EXPECT_EQ(layout.screens[0].label, "This device");
}

TEST(Normalisation, FillsSourcesMarksPeersOfflineAndCleansTheLists) {
    ManualClock clock(kNow);
    ScreenLayout layout;
    ScreenNode local = local_node_at({.online = false, .device_id = "me"});
    ScreenNode peer = peer_node(1, {.x = 1920, .online = true, .device_id = "p1"});
    peer.enabled_source_id = 44;
    layout.screens = {local, peer};
    layout.deleted = {peer_node(1, {.online = true, .device_id = "p1"}), peer_node(2, {.online = true})};
    layout.recent = {peer_node(3, {.online = true}), peer_node(3, {.online = true})};
    local_screen_layout(layout, 1920, 1080, 1000, clock);

    const ScreenNode& l = layout.screens[0];
    EXPECT_TRUE(l.online);
    EXPECT_EQ(l.geometry_source_id, fnv1a64("me"));
    EXPECT_EQ(l.enabled_source_id, fnv1a64("me"));
    EXPECT_EQ(l.geometry_version, 1u) << "size unchanged: no stamp";
    EXPECT_EQ(layout.layout_source_id, fnv1a64("me"));

    const ScreenNode& p = layout.screens[1];
    EXPECT_FALSE(p.online);
    EXPECT_EQ(p.geometry_source_id, fnv1a64("p1"));
    EXPECT_EQ(p.enabled_source_id, 44u) << "a set enabled source stays";

    ASSERT_EQ(layout.deleted.size(), 1u) << "the deleted entry of a machine in screens is pruned";
    EXPECT_EQ(layout.deleted[0].id, peer_id(addr4(2)));
    EXPECT_FALSE(layout.deleted[0].online);
    ASSERT_EQ(layout.recent.size(), 1u);
    EXPECT_FALSE(layout.recent[0].online);
}

// ---- peers joining --------------------------------------------------------------------------------

TEST(EnsurePeerScreen, NewPeersStepAlongBesideTheLocalScreen) {
    ScreenLayout layout;
    layout.layout_source_id = 77;
    layout.screens = {local_node_at({.device_id = "me"})};
    ensure_peer_screen(layout, addr4(1), "p1");
    ensure_peer_screen(layout, addr4(2), std::nullopt);
    ASSERT_EQ(layout.screens.size(), 3u);
    struct Want {
        std::int32_t x, y;
        std::optional<std::string> device_id;
    };
    const Want want[] = {{1920, 0, "p1"}, {2160, 80, std::nullopt}};
    for (int i = 0; i < 2; ++i) {
        const ScreenNode& n = layout.screens[i + 1];
        EXPECT_EQ(n.x, want[i].x);
        EXPECT_EQ(n.y, want[i].y);
        EXPECT_EQ(n.device_id, want[i].device_id);
        EXPECT_EQ(n.label, addr4(static_cast<std::uint8_t>(i + 1)).to_string());
        EXPECT_FALSE(n.online || n.enabled);
        EXPECT_EQ(n.enabled_version + n.enabled_source_id + n.geometry_version, 0u);
        EXPECT_EQ(n.geometry_source_id, 77u);
        EXPECT_EQ(n.w, 1920u);
        EXPECT_EQ(n.scale_milli, 1000u);
    }
    EXPECT_EQ(ids(layout.recent), peer_ids({2, 1}));
}

TEST(EnsurePeerScreen, WithoutALocalNodeAssumesAFullHdScreen) {
    ScreenLayout layout;
    ensure_peer_screen(layout, addr4(1), std::nullopt);
    ASSERT_EQ(layout.screens.size(), 1u);
    EXPECT_EQ(layout.screens[0].x, 1920);
    EXPECT_EQ(layout.screens[0].h, 1080u);
    EXPECT_EQ(layout.screens[0].geometry_source_id, 1u);
}

TEST(EnsurePeerScreen, AKnownNodeFollowsTheNewAddress) {
    ScreenLayout layout;
    layout.screens = {local_node_at({}), peer_node(1, {.x = 1920, .device_id = "p1"})};
    layout.screens[1].label = " ";
    ensure_peer_screen(layout, addr4(50), "p1");
    ASSERT_EQ(layout.screens.size(), 2u);
    EXPECT_EQ(layout.screens[1].id, peer_id(addr4(50)));
    EXPECT_EQ(layout.screens[1].label, addr4(50).to_string());
    EXPECT_EQ(layout.screens[1].x, 1920);
    ASSERT_EQ(layout.recent.size(), 1u);
    EXPECT_EQ(layout.recent[0], layout.screens[1]);
}

TEST(EnsurePeerScreen, ARemovalMadeHereHoldsAndOneFromElsewhereYields) {
    const std::uint64_t mine = fnv1a64("me");
    struct Case {
        const char* what;
        std::uint64_t entry_source;
        bool stays_deleted;
    };
    const Case cases[] = {{"removed on this machine", mine, true}, {"removed by another machine", 999, false}};
    for (const auto& c : cases) {
        ScreenLayout layout;
        layout.screens = {local_node_at({.device_id = "me"})};
        ScreenNode gone = peer_node(1, {.x = 1920, .device_id = "p1"});
        gone.label = "laptop";
        gone.geometry_source_id = c.entry_source;
        layout.deleted = {gone, peer_node(3, {})};
        layout.recent = {peer_node(3, {})};
        ensure_peer_screen(layout, addr4(2), "p1");

        const bool in_screens = find_screen_node_for_peer(layout.screens, peer_id(addr4(2)), "p1") != nullptr;
        const bool in_deleted = find_screen_node_for_peer(layout.deleted, peer_id(addr4(2)), "p1") != nullptr;
        EXPECT_EQ(in_deleted, c.stays_deleted) << c.what;
        EXPECT_EQ(in_screens, !c.stays_deleted) << c.what;
        ASSERT_FALSE(layout.recent.empty());
        EXPECT_EQ(layout.recent[0].id, peer_id(addr4(2))) << c.what << ": put first in recent";
        EXPECT_EQ(layout.recent[0].device_id, "p1");
        if (c.stays_deleted) {
            EXPECT_EQ(layout.deleted[0].id, peer_id(addr4(2))) << "the entry takes the new address";
            EXPECT_EQ(layout.deleted[0].label, "laptop");
        }
    }
}

// ---- remembered lists ----------------------------------------------------------------------------

TEST(RememberedLists, DedupeKeepsTheFirstOfEachKeyAndAtMostTen) {
    ScreenLayout layout;
    for (std::uint8_t i = 1; i <= 12; ++i) layout.deleted.push_back(peer_node(i, {}));
    dedupe_deleted_screens(layout);
    EXPECT_EQ(ids(layout.deleted), peer_ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    layout.deleted = {peer_node(1, {.device_id = "same"}), peer_node(2, {.device_id = "same"}), peer_node(3, {})};
    dedup_deleted_nodes(layout);
    EXPECT_EQ(ids(layout.deleted), peer_ids({1, 3}));
}

TEST(RememberedLists, AddRecentPutsTheMachineFirstOnce) {
    ScreenLayout layout;
    for (std::uint8_t i = 1; i <= 10; ++i) layout.recent.push_back(peer_node(i, {}));
    ScreenNode again = peer_node(5, {});
    again.label = "renamed";
    add_recent_screen(layout, again);
    ASSERT_EQ(layout.recent.size(), 10u);
    EXPECT_EQ(layout.recent[0].label, "renamed");
    EXPECT_EQ(std::count_if(layout.recent.begin(), layout.recent.end(),
                            [](const ScreenNode& n) { return n.id == peer_id(addr4(5)); }),
              1);
    add_recent_screen(layout, peer_node(11, {}));
    EXPECT_EQ(layout.recent.size(), 10u);
    EXPECT_EQ(layout.recent.back().id, peer_id(addr4(9)));
}

TEST(RememberedLists, PruneDropsDeletedEntriesOfArrangedMachines) {
    ScreenLayout layout;
    layout.screens = {local_node_at({}), peer_node(1, {.device_id = "a"}), peer_node(2, {})};
    layout.deleted = {
        peer_node(8, {.device_id = "a"}),   // same device id
        peer_node(2, {.device_id = "x"}),   // same id
        peer_node(1, {}),                   // same id
        peer_node(4, {}),                   // unrelated: kept
        peer_node(5, {.device_id = " "}),   // blank device id: kept
    };
    prune_deleted_screens(layout);
    EXPECT_EQ(ids(layout.deleted), peer_ids({4, 5}));
}

TEST(RememberedLists, PublishedRecentListSkipsArrangedAndRepeatedMachines) {
    ScreenLayout layout;
    layout.screens = {local_node_at({}), peer_node(1, {})};
    layout.deleted = {peer_node(2, {}), peer_node(1, {})};
    for (std::uint8_t i = 2; i <= 14; ++i) layout.recent.push_back(peer_node(i, {}));
    EXPECT_EQ(ids(recent_screens_for_publish(layout)), peer_ids({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(NodeListOperations, Basics) {
    std::vector<ScreenNode> nodes = {peer_node(1, {})};
    insert_node_front(nodes, peer_node(2, {}));
    EXPECT_EQ(nodes[0].id, peer_id(addr4(2)));
    EXPECT_TRUE(node_key_differs(nodes[0], "addr:192.168.1.1:19877"));
    EXPECT_FALSE(node_key_differs(nodes[1], "addr:192.168.1.1:19877"));

    std::vector<std::string> seen;
    EXPECT_TRUE(node_key_first_seen(nodes[0], seen));
    EXPECT_FALSE(node_key_first_seen(nodes[0], seen));
    EXPECT_EQ(seen, std::vector<std::string>{"addr:192.168.1.2:19877"});

    for (std::uint8_t i = 3; i <= 12; ++i) nodes.push_back(peer_node(i, {}));
    truncate_node_list(nodes);
    EXPECT_EQ(nodes.size(), MAX_REMEMBERED_SCREENS);

    ScreenLayout layout;
    layout.screens = {peer_node(1, {})};
    EXPECT_FALSE(node_absent_from_screens(layout, peer_node(1, {})));
    EXPECT_TRUE(node_absent_from_screens(layout, peer_node(2, {})));
}

}  // namespace
}  // namespace korvane::screen_layout
