// The watchers of the capture thread, one cycle at a time over a simulated machine on a manual clock:
// the input desktop monitor's resets, the cursor poller's idleness rules and the hook watchdog's
// count of missed pings.
#include <gtest/gtest.h>

#include "logging.hpp"
#include "capture_rig.hpp"
#include "win/input/capture_thread.hpp"
#include "win/input/send.hpp"
#include "win/input/watchers.hpp"

namespace korvane::input {
namespace {

using namespace std::chrono_literals;

struct WatchersFixture : ::testing::Test, test::CaptureRig {
    sim::Desktop& desktop = rig.machine.desktop();
    std::vector<std::string> lines;
    std::mutex lines_mu;
    logging::Capture capture{[this](logging::Level, std::string_view, std::string_view m) {
                                 std::lock_guard lock(lines_mu);
                                 lines.emplace_back(m);
                             },
                             logging::Level::Info};

    void go_remote_holding_a_key() {
        ASSERT_TRUE(cross_to_peer());
        ASSERT_FALSE(rig.key(KeyName::A, true));
        rig.items();
    }
    std::size_t count(std::string_view part) {
        std::lock_guard lock(lines_mu);
        return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
    }
    void settle() { ASSERT_TRUE(desktop.settle()); }
};

TEST_F(WatchersFixture, DesktopLooksNameTheUsersDesktopInAnyCase) {
    EXPECT_EQ(look_at_input_desktop(desktop), DesktopState{DesktopDefault{}});
    desktop.switch_input_desktop(u"dEFAULT");
    EXPECT_EQ(look_at_input_desktop(desktop), DesktopState{DesktopDefault{}});
    desktop.switch_input_desktop(u"Defaults");
    EXPECT_EQ(look_at_input_desktop(desktop), DesktopState{DesktopOther{"Defaults"}});
    desktop.deny_input_desktop(5);
    EXPECT_EQ(look_at_input_desktop(desktop), DesktopState{DesktopInaccessible{5}});
}

TEST_F(WatchersFixture, MonitorResetsTheRouteOncePerChangeAwayFromTheUsersDesktop) {
    InputDesktopMonitor monitor;
    monitor.cycle(desktop, *rig.capture);
    EXPECT_EQ(count("[input:desktop]"), 0u) << "the normal start logs nothing";

    go_remote_holding_a_key();
    desktop.deny_input_desktop(5);  // an elevation prompt
    monitor.cycle(desktop, *rig.capture);
    monitor.cycle(desktop, *rig.capture);
    EXPECT_EQ(count("inaccessible error=5"), 1u);
    EXPECT_EQ(count("reason=windows_input_desktop_inaccessible cleared_keys=1"), 1u);
    EXPECT_FALSE(route_is_remote(*rig.capture));
    const auto released = rig.items();
    ASSERT_FALSE(released.empty());
    EXPECT_TRUE(std::holds_alternative<protocol::KeyRelease>(released.front().msg)) << "the peer lets go of the key";

    desktop.switch_input_desktop(u"Default");
    monitor.cycle(desktop, *rig.capture);
    EXPECT_EQ(count("returned to Default"), 1u);
    EXPECT_EQ(count("[input:reset]"), 1u) << "coming back resets nothing";

    // Sharing off: no look; the change meanwhile is acted on at the first look after.
    rig.capture->capturing = false;
    desktop.switch_input_desktop(u"Winlogon");
    monitor.cycle(desktop, *rig.capture);
    EXPECT_EQ(monitor.previous(), DesktopState{DesktopDefault{}});
    rig.capture->capturing = true;
    monitor.cycle(desktop, *rig.capture);
    EXPECT_EQ(count("changed to Winlogon"), 1u);
    desktop.deny_input_desktop(5);
    monitor.cycle(desktop, *rig.capture);
    EXPECT_EQ(count("[input:reset]"), 3u) << "Other then Inaccessible resets twice";
}

TEST(CursorMoved, HalfAPixelOnEitherAxisCounts) {
    struct Case {
        PointF last, cur;
        bool moved;
    };
    const Case cases[] = {
        {{10, 10}, {10.4, 10.4}, false}, {{10, 10}, {10.5, 10}, true},   {{10, 10}, {10, 9.5}, true},
        {{10, 10}, {9.6, 10.49}, false}, {{10, 10}, {10, 10}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(cursor_moved(c.last, c.cur), c.moved) << c.cur.x << "," << c.cur.y;
}

TEST_F(WatchersFixture, PollerRoutesTheCursorOnlyWhileHooksAndRawInputAreIdle) {
    CursorPoller poller(hooks, *rig.capture);
    hooks.raw_mouse_registered = true;
    hooks.update_virtual_pointer(1, 1, false);  // raw motion now
    rig.advance(20ms);
    desktop.teleport(700, 300);
    settle();
    poller.cycle();
    EXPECT_FALSE(poller.announced()) << "raw motion 20 ms ago";

    // The core's own injected move within 30 ms counts as activity too.
    rig.advance(31ms);
    hooks.mouse_hook_proc(0, win::kWmMouseMove, win::MouseHookRecord{{0, 0}, 0, win::kLlmhfInjected, 0, kSelfInjectionMarker});
    desktop.teleport(710, 300);
    settle();
    poller.cycle();
    EXPECT_FALSE(poller.announced());

    rig.advance(31ms);
    desktop.teleport(720, 310);
    settle();
    poller.cycle();
    EXPECT_TRUE(poller.announced());
    EXPECT_EQ(count("using cursor polling fallback"), 1u);
    EXPECT_EQ(hooks.virtual_pointer_position(), (PointF{720, 310})) << "local: the virtual pointer follows the cursor";
    poller.cycle();
    EXPECT_EQ(count("using cursor polling fallback"), 1u) << "no motion, no new line";

    // Without raw input any mouse hook call is activity.
    hooks.raw_mouse_registered = false;
    hooks.mouse_hook_proc(0, win::kWmMouseMove, win::MouseHookRecord{{720, 310}, 0, 0, 0, 0});
    desktop.teleport(800, 310);
    settle();
    poller.cycle();
    EXPECT_FALSE(poller.announced());

    // Sharing off: nothing is routed, and the position is taken afresh.
    rig.capture->share_mouse = false;
    rig.advance(31ms);
    desktop.teleport(1919, 310);
    settle();
    poller.cycle();
    EXPECT_FALSE(poller.announced());
    rig.capture->share_mouse = true;
    poller.cycle();
    EXPECT_FALSE(poller.announced()) << "the cursor has not moved since the last look";
}

TEST_F(WatchersFixture, WatchdogEndsTheProcessAfterThreeMissesInARow) {
    ASSERT_TRUE(desktop.register_class({0, [](auto, auto, auto, auto) { return win::LResult{0}; }, {}, "Pinged"}));
    win::WindowCreation creation;
    creation.class_name = "Pinged";
    const auto window = *desktop.create_window(creation);
    HookWatchdog watchdog;
    desktop.fail_calls(sim::DesktopCall::SendMessageTimeout, 2, win::kErrorTimeout);
    EXPECT_FALSE(watchdog.ping(desktop, window));
    EXPECT_FALSE(watchdog.ping(desktop, window));
    EXPECT_EQ(watchdog.misses(), 2u);
    EXPECT_FALSE(watchdog.ping(desktop, window));
    EXPECT_EQ(watchdog.misses(), 0u) << "an answer resets the count";
    desktop.fail_calls(sim::DesktopCall::SendMessageTimeout, 3, win::kErrorTimeout);
    EXPECT_FALSE(watchdog.ping(desktop, window));
    EXPECT_FALSE(watchdog.ping(desktop, window));
    EXPECT_TRUE(watchdog.ping(desktop, window));
    EXPECT_EQ(count("missed watchdog ping 3/3"), 1u);
    EXPECT_FALSE(desktop.terminated());
    end_process_for_hook_watchdog(desktop);
    EXPECT_EQ(desktop.terminated(), kHookWatchdogExitCode);
}

TEST_F(WatchersFixture, ACaptureThreadThatFailsTakesItsWatchersWithIt) {
    desktop.fail_calls(sim::DesktopCall::SetWindowsHookEx, 1, 5);
    WindowsInputCapture thread(CaptureDesktop{desktop, desktop, rig.machine.display()}, rig.capture);
    thread.start();
    for (int i = 0; i < 2000 && rig.capture->running; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(rig.capture->running);
    EXPECT_EQ(count("Input grab error: keyboard hook failed: 5"), 1u);
    for (int i = 0; i < 2000 && !thread.finished(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(thread.finished()) << "the watchdog and the other watchers have ended with it";
    EXPECT_FALSE(desktop.terminated());
}

}  // namespace
}  // namespace korvane::input
