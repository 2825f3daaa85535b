#include "input/edge_geometry.hpp"

#include <gtest/gtest.h>

#include "router_rig.hpp"

namespace korvane::input {
namespace {

using test::rig_local;
using test::rig_peer;

TEST(EdgeGeometry, LogicalLengthsAndInsets) {
    EXPECT_EQ(logical_length_f64(2560, 1500), 1707);
    EXPECT_EQ(logical_length_f64(1920, 1000), 1920);
    EXPECT_EQ(logical_length_f64(100, 8000), 13);
    EXPECT_EQ(logical_length_f64(0, 1000), 1);
    EXPECT_EQ(logical_length_f64(1920, 100), 7680) << "scale clamped to 250";
    const std::pair<double, double> insets[] = {{1920, 16}, {21, 10}, {2, 1}, {1, 1}, {0, 1}, {33, 16}};
    for (auto [len, want] : insets) EXPECT_EQ(entry_inset(len), want) << len;
}

TEST(EdgeGeometry, PixelAndWorldOffsets) {
    EXPECT_EQ(pixels_to_world_offset(1, 1000, 5), 0);
    EXPECT_EQ(pixels_to_world_offset(2560, 1500, 2559), 1706);
    EXPECT_EQ(pixels_to_world_offset(2560, 1500, 5000), 1706) << "clamped to the last pixel";
    EXPECT_EQ(pixels_to_world_offset(2560, 1500, -3), 0);
    EXPECT_EQ(world_offset_to_pixels(2560, 1500, 1706), 2559);
    EXPECT_EQ(world_offset_to_pixels(1, 1000, 5), 0);
    EXPECT_NEAR(world_offset_to_pixels(2560, 1500, pixels_to_world_offset(2560, 1500, 1000)), 1000, 1e-9);
    auto peer = rig_peer(2, 1920, -100, 2560, 1440, 1500);
    EXPECT_EQ(world_to_screen_pixels(peer, 1920, -100), std::pair(0, 0));
    EXPECT_EQ(world_to_screen_pixels(peer, 1920 + 1706, -100 + 959), std::pair(2559, 1439));
    EXPECT_EQ(world_to_screen_pixels(peer, 0, 1e12), std::pair(0, 1439));
}

TEST(EdgeGeometry, MapAlongEdge) {
    EXPECT_EQ(map_along_edge(0, 1080, 200, 200, 50), 200) << "overlap: clamped into the target";
    EXPECT_EQ(map_along_edge(0, 1080, 200, 200, 300), 300);
    EXPECT_EQ(map_along_edge(0, 1080, 200, 200, 900), 399);
    EXPECT_DOUBLE_EQ(map_along_edge(0, 1080, 2000, 100, 540), 2000 + 99.0 * 540 / 1079) << "no overlap: proportional";
    EXPECT_EQ(map_along_edge(0, 1080, 2000, 100, -50), 2000);
    EXPECT_EQ(span_distance(5, 10, 20), 5);
    EXPECT_EQ(span_distance(25.4, 10, 20), 5);
    EXPECT_EQ(span_distance(15, 10, 20), 0);
}

TEST(EdgeGeometry, NeighbourScoresAndTies) {
    const auto local = rig_local();
    struct Case {
        const char* what;
        std::vector<screen_layout::ScreenNode> others;
        ScreenEdge edge;
        double along;
        std::optional<std::uint8_t> want;
    };
    const Case cases[] = {
        {"first of two touching at score 0", {rig_peer(2, 1920, 0), rig_peer(3, 1920, 1080)}, ScreenEdge::Right, 500, 2},
        {"the nearer span wins", {rig_peer(2, 1920, 0), rig_peer(3, 1920, 1080)}, ScreenEdge::Right, 1500, 3},
        {"overlap by one pixel never", {rig_peer(2, 1919, 0)}, ScreenEdge::Right, 500, std::nullopt},
        {"equal score, smaller gap", {rig_peer(2, 1930, 0), rig_peer(3, 1920, 10)}, ScreenEdge::Right, 0, 3},
        {"equal score and gap: the earlier", {rig_peer(2, 1920, -1080), rig_peer(3, 1920, 2160)}, ScreenEdge::Right, 1080, 2},
        {"offline skipped", {rig_peer(2, 1920, 0, 1920, 1080, 1000, false)}, ScreenEdge::Right, 500, std::nullopt},
        {"left", {rig_peer(2, -1920, 0), rig_peer(3, 1920, 0)}, ScreenEdge::Left, 500, 2},
        {"below", {rig_peer(2, 0, 1080)}, ScreenEdge::Bottom, 10, 2},
        {"above with a gap", {rig_peer(2, 500, -2000)}, ScreenEdge::Top, 10, 2},
        {"nothing above", {rig_peer(2, 0, 1080)}, ScreenEdge::Top, 10, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<screen_layout::ScreenNode> screens{local};
        screens.insert(screens.end(), c.others.begin(), c.others.end());
        auto* got = find_edge_neighbor(screens, screen_layout::Local{}, c.edge, c.along);
        if (!c.want) {
            EXPECT_EQ(got, nullptr) << c.what;
        } else {
            ASSERT_NE(got, nullptr) << c.what;
            EXPECT_EQ(got->id, test::rig_peer_id(*c.want)) << c.what;
        }
    }
    auto disabled = rig_peer(2, 1920, 0);
    disabled.enabled = false;
    std::vector<screen_layout::ScreenNode> screens{local, disabled};
    EXPECT_EQ(find_edge_neighbor(screens, screen_layout::Local{}, ScreenEdge::Right, 5), nullptr);
    EXPECT_EQ(find_edge_neighbor(screens, test::rig_peer_id(9), ScreenEdge::Left, 5), nullptr) << "from not in the layout";
}

TEST(EdgeGeometry, RemoteExitNeedsMoreThanEightPixels) {
    const auto t = rig_peer(2, 0, 0);
    struct Case {
        double x, y;
        ScreenEdge edge;
    };
    const Case cases[] = {
        {1927, 500, ScreenEdge::None}, {1927.5, 500, ScreenEdge::Right}, {-8, 500, ScreenEdge::None},
        {-8.5, 500, ScreenEdge::Left}, {500, 1087, ScreenEdge::None},    {500, 1087.5, ScreenEdge::Bottom},
        {500, -8.5, ScreenEdge::Top},  {-9, -9, ScreenEdge::Left},
    };
    for (const auto& c : cases) EXPECT_EQ(world_edge_exit(t, c.x, c.y).first, c.edge) << c.x << "," << c.y;
    EXPECT_EQ(world_edge_exit(t, 1930, 321).second, 321);
    EXPECT_EQ(world_edge_exit(t, 123, 1100).second, 123);
}

}  // namespace
}  // namespace korvane::input
