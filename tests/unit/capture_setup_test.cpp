// The core's input capture over a simulated machine: the screen it measures, and a crossing that
// parks the machine's own cursor, hidden, at the centre of its screen.
#include <gtest/gtest.h>

#include "router_rig.hpp"
#include "sim/machine/machine.hpp"
#include "win/input/capture_setup.hpp"

namespace korvane::input {
namespace {

TEST(CaptureSetup, MeasuresTheScreenAndDrivesTheMachinesCursor) {
    // 1536 x 864 at 120 dpi is what a process that is not DPI-aware sees of a 1920 x 1080 screen at 125 %.
    sim::Machine machine({.display = {.screen = {1536, 864}, .dpi = 120}});
    auto [tx, rx] = make_channel<InputRouteItem>(kUnbounded);
    ManualClock clock;
    auto capture = make_input_capture(machine.desktop(), machine.display(),
                                      test::rig_layout({test::rig_local(), test::rig_peer(2, 1920, 0)}), std::move(tx),
                                      {.clock = clock});
    EXPECT_EQ(capture->screen.width, 1920u);
    EXPECT_EQ(capture->screen.height, 1080u);
    EXPECT_EQ(capture->screen.scale_milli, 1250u);

    EXPECT_TRUE(route_captured_event(*capture, MouseMove{1910, 500}));
    EXPECT_FALSE(route_captured_event(*capture, MouseMove{1913, 500}));
    ASSERT_TRUE(machine.desktop().settle());
    const auto cursor = machine.desktop().cursor();
    EXPECT_EQ(cursor.display_count, -1);
    // The centre (960, 540) in the OS's 1536 x 864 coordinates.
    EXPECT_EQ(cursor.pos, (win::Point{768, 432}));
    EXPECT_EQ(capture->move_echo_count, 1u) << "the warp's echo is armed for the hook";
}

}  // namespace
}  // namespace korvane::input
