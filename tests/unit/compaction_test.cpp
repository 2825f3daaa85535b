#include "screen_layout/compaction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "screen_layout_fixtures.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"

namespace korvane::screen_layout {
namespace {

using test::addr4;
using test::local_node_at;
using test::peer_node;

constexpr std::uint64_t kNow = 1'700'000'000'000ULL;

ScreenLayout layout_of(std::vector<ScreenNode> screens) {
    ScreenLayout layout;
    layout.screens = std::move(screens);
    return layout;
}

bool every_screen_touches_another(const ScreenLayout& layout) {
    for (const ScreenNode& a : layout.screens) {
        bool touches = std::any_of(layout.screens.begin(), layout.screens.end(), [&](const ScreenNode& b) {
            return &a != &b && rect_touches(screen_logical_rect(a), screen_logical_rect(b));
        });
        if (!touches) return false;
    }
    return true;
}

TEST(ScreensConnected, NeedsAStrictlyOverlappingSpanAndNoGap) {
    const ScreenRect a{0, 0, 100, 100};
    struct Case {
        ScreenRect b;
        bool connected;
    };
    const Case cases[] = {
        {{100, 0, 50, 50}, true}, {{0, 100, 10, 10}, true},  {{-10, 99, 10, 10}, true},
        {{100, 100, 5, 5}, false}, {{101, 0, 10, 10}, false}, {{0, -11, 10, 10}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screens_connected(a, c.b), c.connected) << c.b.x << "," << c.b.y;
        EXPECT_EQ(screens_connected(c.b, a), c.connected) << c.b.x << "," << c.b.y;
    }
}

TEST(NeedsCompaction, OverlapsAndDetachedScreens) {
    struct Case {
        const char* what;
        std::vector<ScreenNode> screens;
        bool needed;
    };
    const Case cases[] = {
        {"side by side", {local_node_at({}), peer_node(1, {.x = 1920, .y = 500})}, false},
        {"chain through a peer",
         {local_node_at({}), peer_node(1, {.x = 1920}), peer_node(2, {.x = 3840, .y = 1000})},
         false},
        {"corner only", {local_node_at({}), peer_node(1, {.x = 1920, .y = 1080})}, true},
        {"gap", {local_node_at({}), peer_node(1, {.x = 1921})}, true},
        {"overlap of two offline peers", {local_node_at({}), peer_node(1, {.x = 1920, .online = false}),
                                          peer_node(2, {.x = 1930, .online = false, .enabled = false})}, true},
        {"only the Local screen", {local_node_at({})}, false},
        {"detached but no Local screen", {peer_node(1, {}), peer_node(2, {.x = 5000})}, false},
        {"overlap without a Local screen", {peer_node(1, {}), peer_node(2, {.x = 5})}, true},
        {"scaled peer fits its logical size",
         {local_node_at({}), peer_node(1, {.x = 1920, .w = 3840, .h = 2160, .scale_milli = 2000})},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(layout_needs_compaction(layout_of(c.screens)), c.needed) << c.what;
}

TEST(Compaction, ALayoutThatIsFineStaysUntouched) {
    ManualClock clock(kNow);
    test::LogRecorder logs;
    ScreenLayout layout =
        layout_of({local_node_at({}), peer_node(1, {.x = 1920, .y = 300}), peer_node(2, {.x = -1280, .w = 1280})});
    const ScreenLayout before = layout;
    EXPECT_FALSE(compact_screen_layout(layout, clock));
    EXPECT_EQ(layout, before);
    EXPECT_FALSE(logs.contains("[layout:compact]"));
}

TEST(Compaction, AnOverlappingPeerMovesBelowTheLocalScreen) {
    ManualClock clock(kNow);
    test::LogRecorder logs;
    ScreenLayout layout = layout_of({local_node_at({.device_id = "me"}), peer_node(2, {.x = 100, .y = 100})});
    layout.deleted = {peer_node(9, {})};
    layout.recent = {peer_node(8, {})};
    layout.layout_version = 5;
    const ScreenLayout before = layout;

    EXPECT_TRUE(compact_screen_layout(layout, clock));
    const ScreenNode& peer = layout.screens[1];
    EXPECT_EQ(peer.x, 0);
    EXPECT_EQ(peer.y, 1080);
    EXPECT_EQ(peer.geometry_version, kNow);
    EXPECT_EQ(peer.geometry_source_id, fnv1a64("me"));
    EXPECT_EQ(layout.screens[0], before.screens[0]) << "the Local screen never moves";
    EXPECT_EQ(layout.deleted, before.deleted);
    EXPECT_EQ(layout.recent, before.recent);
    EXPECT_EQ(layout.layout_version, 5u);

    EXPECT_TRUE(logs.contains(
        "[layout:compact] candidate id=Peer(192.168.1.2:19877) label=192.168.1.2:19877 rank=0 pos=(0, 1080) "
        "right=1920 bottom=2160 overlaps=false touches=true dist_local=1166400 dist_old=970400"));
    EXPECT_TRUE(logs.contains(
        "[layout:compact] place id=Peer(192.168.1.2:19877) label=192.168.1.2:19877 old=(100, 100) new=(0, 1080) "
        "size=1920x1080 placed_count=1"));
    for (const auto& r : logs.records()) {
        EXPECT_EQ(r.target, "korvane::screen_layout");
        EXPECT_EQ(r.level, logging::Level::Info);
    }
}

TEST(Compaction, DetachedScreensArePlacedEdgeToEdge) {
    struct Case {
        const char* what;
        std::vector<ScreenNode> screens;
    };
    const Case cases[] = {
        {"corner only", {local_node_at({}), peer_node(1, {.x = 1920, .y = 1080})}},
        {"far away", {local_node_at({}), peer_node(1, {.x = 90000, .y = -70000})}},
        {"pile of four", {local_node_at({}), peer_node(1, {}), peer_node(2, {.x = 10}), peer_node(3, {.y = 10}),
                          peer_node(4, {.x = 5, .y = 5, .w = 1280, .h = 1024})}},
        {"mixed scales", {local_node_at({.w = 2560, .h = 1440, .scale_milli = 1250}),
                          peer_node(1, {.w = 3840, .h = 2160, .scale_milli = 2000}),
                          peer_node(2, {.x = 100, .w = 800, .h = 600})}},
        {"extreme positions",
         {local_node_at({.x = INT32_MIN + 5}), peer_node(1, {.x = INT32_MAX - 10, .y = INT32_MAX - 10})}},
    };
    for (const auto& c : cases) {
        ManualClock clock(kNow);
        ScreenLayout layout = layout_of(c.screens);
        EXPECT_TRUE(compact_screen_layout(layout, clock)) << c.what;
        EXPECT_FALSE(layout_needs_compaction(layout)) << c.what;
        EXPECT_TRUE(every_screen_touches_another(layout)) << c.what;
        EXPECT_EQ(layout.screens[0], c.screens[0]) << c.what;
    }
}

TEST(Compaction, ScaledPeerOccupiesItsLogicalSize) {
    ManualClock clock(kNow);
    ScreenLayout layout =
        layout_of({local_node_at({}), peer_node(1, {.x = 50, .w = 3840, .h = 2160, .scale_milli = 2000})});
    EXPECT_TRUE(compact_screen_layout(layout, clock));
    EXPECT_EQ(screen_logical_rect(layout.screens[1]), (ScreenRect{0, 1080, 1920, 1080}));
}

TEST(Compaction, OfflinePeersArePlacedAfterOnlineOnes) {
    // Both peers want the spot below the Local screen; the online one gets it although it lies farther away.
    ManualClock clock(kNow);
    test::LogRecorder logs;
    ScreenLayout layout = layout_of({local_node_at({}), peer_node(1, {.x = 100, .y = 100, .online = false}),
                                     peer_node(2, {.x = 10000, .y = 0})});
    EXPECT_TRUE(compact_screen_layout(layout, clock));
    EXPECT_EQ(layout.screens[2].x, 0);
    EXPECT_EQ(layout.screens[2].y, 1080);
    EXPECT_EQ(layout.screens[1].x, 0);
    EXPECT_EQ(layout.screens[1].y, -1080);
    EXPECT_TRUE(logs.contains("place id=Peer(192.168.1.2:19877) label=192.168.1.2:19877 old=(10000, 0) new=(0, 1080) "
                              "size=1920x1080 placed_count=1"));
    EXPECT_TRUE(logs.contains("place id=Peer(192.168.1.1:19877) label=192.168.1.1:19877 old=(100, 100) new=(0, -1080) "
                              "size=1920x1080 placed_count=2"));
}

TEST(Compaction, PlacementOrderByStateThenDistanceThenKey) {
    const ScreenPoint c{960, 540};
    struct Case {
        const char* what;
        ScreenNode a, b;
    };
    const Case cases[] = {
        {"online and enabled first", peer_node(1, {.x = 9000}), peer_node(2, {.enabled = false})},
        {"online before enabled only", peer_node(1, {.x = 9000, .enabled = false}), peer_node(2, {.online = false})},
        {"enabled only before neither", peer_node(1, {.x = 9000, .online = false}),
         peer_node(2, {.online = false, .enabled = false})},
        {"then nearer the Local centre", peer_node(2, {.x = 1920}), peer_node(1, {.x = 1921})},
        {"then by key", peer_node(1, {.x = 1920}), peer_node(2, {.x = 1920})},
    };
    for (const auto& k : cases) {
        EXPECT_TRUE(compaction_node_order(k.a, k.b, c)) << k.what;
        EXPECT_FALSE(compaction_node_order(k.b, k.a, c)) << k.what;
    }
}

TEST(Compaction, ResultDoesNotDependOnTheOrderOfScreens) {
    std::vector<ScreenNode> nodes = {
        local_node_at({.device_id = "me"}),
        peer_node(1, {.x = 0, .y = 0}),
        peer_node(2, {.x = 0, .y = 0}),                                   // same spot, same state: key decides
        peer_node(3, {.x = 50, .y = 20, .online = false}),
        peer_node(4, {.x = -3000, .y = 4000, .w = 1280, .h = 1024, .enabled = false}),
    };
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> first;
    std::vector<std::size_t> order = {0, 1, 2, 3, 4};
    do {
        ManualClock clock(kNow);
        std::vector<ScreenNode> screens;
        for (std::size_t i : order) screens.push_back(nodes[i]);
        ScreenLayout layout = layout_of(screens);
        compact_screen_layout(layout, clock);
        std::map<std::string, std::pair<std::int32_t, std::int32_t>> got;
        for (const ScreenNode& n : layout.screens) got[to_string(n.id)] = {n.x, n.y};
        if (first.empty()) first = got;
        ASSERT_EQ(got, first);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Compaction, WithoutALocalScreenNothingMoves) {
    ScreenLayout layout = layout_of({peer_node(1, {}), peer_node(2, {.x = 5})});
    const ScreenLayout before = layout;
    EXPECT_FALSE(compact_screen_layout(layout));
    EXPECT_EQ(layout, before);
}

// Compaction as first written: every candidate of every node ranked against every placed screen.
// Slow (cubic in the screens) but plainly what the rules say, so the fast placement must agree with it.
ScreenLayout reference_compaction(ScreenLayout layout, const Clock& clock) {
    if (!layout_needs_compaction(layout) || !local_node(layout)) return layout;
    const ScreenRect local = screen_logical_rect(*local_node(layout));
    std::vector<ScreenNode> order;
    for (const ScreenNode& n : layout.screens) {
        if (!is_local(n.id)) order.push_back(n);
    }
    std::stable_sort(order.begin(), order.end(), [&](const ScreenNode& a, const ScreenNode& b) {
        return compaction_node_order(a, b, rect_centre(local));
    });
    std::vector<ScreenRect> placed{local};
    std::vector<std::pair<ScreenNodeId, ScreenPoint>> result;
    for (const ScreenNode& node : order) {
        const ScreenRect old = screen_logical_rect(node);
        const ScreenPoint chosen =
            choose_candidate(ranked_candidates(placed, local, old.w, old.h, rect_centre(old)), local);
        placed.push_back({chosen.x, chosen.y, old.w, old.h});
        result.emplace_back(node.id, chosen);
    }
    const std::uint64_t source = next_local_stamp_source(layout);
    for (const auto& [id, pos] : result) {
        ScreenNode* n = find_screen_node(layout.screens, id);
        if (!n || (n->x == pos.x && n->y == pos.y)) continue;
        n->x = pos.x;
        n->y = pos.y;
        stamp_screen_geometry(*n, source, clock);
    }
    return layout;
}

// Random small layouts, with repeated sizes (so positions are reused from node to node), odd and
// tiny sizes, scales, states, screens sharing an address, and positions near the ends of the 32-bit
// range where the arithmetic wraps.
TEST(Compaction, AgreesWithRankingEveryCandidateOnRandomSmallLayouts) {
    std::mt19937 rng(0x4B565249);
    ManualClock clock(kNow);
    const std::uint32_t sides[] = {1, 7, 800, 1080, 1280, 1920, 2560, 3840, 100000};
    const std::int32_t far[] = {0, 2'000'000'000, -2'000'000'000, INT32_MAX - 500, INT32_MIN + 10};
    int compacted = 0;
    for (int round = 0; round < 3000; ++round) {
        auto coord = [&] {
            const std::int32_t base = rng() % 8 == 0 ? far[rng() % std::size(far)] : 0;
            return wrap_add(base, static_cast<std::int32_t>(rng() % 6000) - 3000);
        };
        auto size = [&] { return sides[rng() % (rng() % 4 == 0 ? std::size(sides) : 3)]; };
        const std::uint32_t scales[] = {1000, 1000, 1250, 2000, 250, 9000};
        ScreenLayout layout;
        layout.screens.push_back(local_node_at({.x = coord(), .y = coord(), .w = size() + 1000, .h = size() + 600}));
        const int peers = 1 + static_cast<int>(rng() % 11);
        for (int i = 0; i < peers; ++i) {
            test::NodeSpec spec{.x = coord(), .y = coord(), .w = size(), .h = size(), .online = rng() % 3 != 0,
                                .enabled = rng() % 4 != 0, .scale_milli = scales[rng() % std::size(scales)]};
            if (rng() % 3 == 0) spec.w = spec.h = 1920;
            layout.screens.push_back(peer_node(static_cast<std::uint8_t>(1 + rng() % 9), spec));
        }
        const ScreenLayout want = reference_compaction(layout, clock);
        ScreenLayout got = layout;
        compact_screen_layout(got, clock);
        ASSERT_EQ(got, want) << "round " << round;
        compacted += want != layout;
    }
    EXPECT_GT(compacted, 1000) << "most rounds must actually move screens";
}

TEST(Candidates, SideAndRingPositionsInTheirOrder) {
    const ScreenRect p{0, 0, 100, 50};
    const std::vector<ScreenPoint> sides = {
        {100, 0},  {100, 40},  {100, 20},   // right: top, bottom, middle
        {-10, 0},  {-10, 40},  {-10, 20},   // left
        {0, 50},   {90, 50},   {45, 50},    // below: left, right, centre
        {0, -10},  {90, -10},  {45, -10},   // above
    };
    EXPECT_EQ(side_positions(p, 10, 10), sides);
    // A middle that does not divide evenly truncates toward zero.
    EXPECT_EQ(side_positions(p, 10, 55)[2], (ScreenPoint{100, -2}));

    const std::vector<ScreenPoint> rings = {
        {100, 0}, {-100, 0}, {0, 50},  {0, -50},  {100, 50},  {100, -50},  {-100, 50},  {-100, -50},
        {200, 0}, {-200, 0}, {0, 100}, {0, -100}, {200, 100}, {200, -100}, {-200, 100}, {-200, -100},
    };
    EXPECT_EQ(ring_positions(p, 10, 10, 2), rings);
}

TEST(Candidates, RankingPrefersFreeTouchingNearPositions) {
    struct Case {
        const char* what;
        CandidateScore a, b;
    };
    const Case cases[] = {
        {"free first", {false, false, 9, 9, 9, 9}, {true, true, 0, 0, 0, 0}},
        {"touching first", {false, true, 9, 9, 9, 9}, {false, false, 0, 0, 0, 0}},
        {"nearer the Local centre", {false, true, 1, 9, 9, 9}, {false, true, 2, 0, 0, 0}},
        {"nearer the old centre", {false, true, 1, 1, 9, 9}, {false, true, 1, 2, 0, 0}},
        {"smaller |y|", {false, true, 1, 1, 1, 9}, {false, true, 1, 1, 2, 0}},
        {"smaller |x|", {false, true, 1, 1, 1, 1}, {false, true, 1, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(candidate_less(c.a, c.b)) << c.what;
        EXPECT_FALSE(candidate_less(c.b, c.a)) << c.what;
    }
    EXPECT_FALSE(candidate_less(cases[0].a, cases[0].a));
}

TEST(Candidates, RepeatedPositionsAreDroppedAndTheChoiceFallsBack) {
    const ScreenRect local{0, 0, 1920, 1080};
    auto ranked = ranked_candidates({local}, local, 1920, 1080, {1060, 640});
    for (std::size_t i = 1; i < ranked.size(); ++i) EXPECT_NE(ranked[i].pos, ranked[i - 1].pos);
    EXPECT_EQ(ranked.front().pos, (ScreenPoint{0, 1080}));

    struct Case {
        const char* what;
        std::vector<ScoredCandidate> ranked;
        ScreenPoint want;
    };
    const Case cases[] = {
        {"free and touching", {{{1, 1}, {false, false}}, {{2, 2}, {false, true}}}, {2, 2}},
        {"free only", {{{1, 1}, {true, true}}, {{2, 2}, {false, false}}, {{3, 3}, {false, false}}}, {2, 2}},
        {"every candidate overlaps", {{{1, 1}, {true, true}}, {{2, 2}, {true, false}}}, {1920, 0}},
        {"no candidates", {}, {1920, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_candidate(c.ranked, local), c.want) << c.what;
}

TEST(Candidates, SquaredDistanceSaturatesInsteadOfOverflowing) {
    EXPECT_EQ(squared_distance({3, 4}, {0, 0}), 25);
    EXPECT_EQ(squared_distance({INT32_MIN, 0}, {0, 0}), std::int64_t{1} << 62);
    EXPECT_EQ(squared_distance({INT32_MIN, INT32_MIN}, {0, 0}), INT64_MAX);
    EXPECT_EQ(rect_centre({-3, -3, 5, 5}), (ScreenPoint{-1, -1}));
}

}  // namespace
}  // namespace korvane::screen_layout
