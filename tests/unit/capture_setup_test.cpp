// The core's input capture over a simulated machine: the screen it measures, and a crossing that
// parks the machine's own cursor, hidden, at the centre of its screen.
#include <gtest/gtest.h>

#include "router_rig.hpp"
#include "sim/machine/machine.hpp"
#include "win/input/capture_setup.hpp"
#include "win/input/capture_thread.hpp"

namespace korvane::input {
namespace {

// The capture of a simulated machine with peer 2 to its right, on a clock that moves when told.
struct MachineCapture {
    explicit MachineCapture(sim::MachineSetup setup = {}) : machine(setup) {
        auto [tx, receiver] = make_channel<InputRouteItem>(kUnbounded);
        rx = std::move(receiver);
        capture = make_input_capture(machine.desktop(), machine.display(),
                                     test::rig_layout({test::rig_local(), test::rig_peer(2, 1920, 0)}), std::move(tx),
                                     {.clock = clock});
    }
    sim::Machine machine;
    ManualClock clock;
    Receiver<InputRouteItem> rx;
    std::shared_ptr<InputCapture> capture;
};

TEST(CaptureSetup, MeasuresTheScreenAndDrivesTheMachinesCursor) {
    // 1536 x 864 at 120 dpi is what a process that is not DPI-aware sees of a 1920 x 1080 screen at 125 %.
    MachineCapture m({.display = {.screen = {1536, 864}, .dpi = 120}});
    auto& machine = m.machine;
    auto& capture = m.capture;
    EXPECT_EQ(capture->screen.width, 1920u);
    EXPECT_EQ(capture->screen.height, 1080u);
    EXPECT_EQ(capture->screen.scale_milli, 1250u);

    machine.desktop().teleport(1530, 400);  // where the moves below say the pointer is
    EXPECT_TRUE(route_captured_event(*capture, MouseMove{1910, 500}));
    EXPECT_FALSE(route_captured_event(*capture, MouseMove{1913, 500}));
    ASSERT_TRUE(machine.desktop().settle());
    const auto cursor = machine.desktop().cursor();
    EXPECT_EQ(cursor.display_count, -1);
    // The centre (960, 540) in the OS's 1536 x 864 coordinates.
    EXPECT_EQ(cursor.pos, (win::Point{768, 432}));
    EXPECT_EQ(capture->move_echo_count, 1u) << "the warp's echo is armed for the hook";
}

// While remote the hooks swallow the motion they route, so the pointer stays parked: each routed
// move still sends its item, but the desktop sees no further warp (and no echo is armed for one). A
// pointer that something else moved is parked again by the next routed move.
TEST(CaptureSetup, RoutedMovesReParkOnlyAPointerOffTheAnchor) {
    using namespace std::chrono_literals;
    MachineCapture m;
    auto& desktop = m.machine.desktop();
    auto& capture = m.capture;
    auto items = [&rx = m.rx] {
        std::size_t n = 0;
        while (rx.try_receive().status == Receiver<InputRouteItem>::TryStatus::Item) ++n;
        return n;
    };
    auto routed_moves = [&](int n) {
        for (int i = 0; i < n; ++i) EXPECT_FALSE(input_router_handle_event(*capture, MouseMove{1000, 600}, PointF{4, 0}));
        ASSERT_TRUE(desktop.settle());
    };
    desktop.teleport(1913, 500);
    route_captured_event(*capture, MouseMove{1910, 500});
    ASSERT_FALSE(route_captured_event(*capture, MouseMove{1913, 500}));
    ASSERT_TRUE(desktop.settle());
    const win::Point anchor{960, 540};
    ASSERT_EQ(desktop.cursor().pos, anchor);
    const auto warps = desktop.injected_count();
    items();
    m.clock.advance(200ms);

    routed_moves(3);
    EXPECT_EQ(items(), 3u);
    EXPECT_EQ(desktop.injected_count(), warps) << "parked already";
    EXPECT_EQ(capture->move_echo_count, 0u) << "no echo armed for a warp not made";

    desktop.teleport(100, 100);
    routed_moves(1);
    EXPECT_EQ(items(), 1u);
    EXPECT_EQ(desktop.injected_count(), warps + 1);
    EXPECT_EQ(desktop.cursor().pos, anchor);
}

// The capture thread's focus guard takes the router's commands: a crossing puts it in the foreground
// at the parked pointer, the way back hides it and hands the foreground back.
TEST(CaptureSetup, TheCaptureThreadsGuardFollowsTheRoute) {
    MachineCapture m;
    auto& machine = m.machine;
    auto& desktop = machine.desktop();
    auto& capture = m.capture;
    WindowsInputCapture thread(CaptureDesktop{desktop, desktop, machine.display()}, capture);
    const auto app = desktop.open_application_window("Editor");
    auto guard_shown = [&](bool shown) {
        for (int i = 0; i < 4000; ++i) {
            const auto w = thread.guard().window();
            if (w && desktop.window_info(w)->visible == shown && (desktop.focus_state().foreground == w) == shown)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };

    EXPECT_TRUE(route_captured_event(*capture, MouseMove{1910, 500}));
    EXPECT_FALSE(route_captured_event(*capture, MouseMove{1913, 500}));
    ASSERT_TRUE(guard_shown(true));
    // The anchor follows the activation (the warp comes after the route's switch).
    auto pos = [&] { return desktop.window_info(thread.guard().window())->pos; };
    for (int i = 0; i < 4000 && pos() != win::Point{948, 528}; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pos(), (win::Point{948, 528})) << "under the parked pointer";
    EXPECT_FALSE(desktop.window_info(app)->ime);

    stop_input_capture(*capture);
    ASSERT_TRUE(guard_shown(false));
    EXPECT_EQ(desktop.focus_state().foreground, app);
    EXPECT_TRUE(desktop.window_info(app)->ime);
}

}  // namespace
}  // namespace korvane::input
