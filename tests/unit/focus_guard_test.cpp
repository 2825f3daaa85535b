// The focus guard over a simulated desktop: its window, the foreground it takes and gives back, the
// input method it detaches from the application and restores, and its raw keyboard path into the
// router beside the keyboard hook.
#include <gtest/gtest.h>

#include <thread>

#include "capture_rig.hpp"
#include "log_lines.hpp"
#include "win/input/capture_thread.hpp"
#include "win/input/focus_guard.hpp"
#include "win/input/send.hpp"

namespace korvane::input {
namespace {

using namespace std::chrono_literals;

using GuardLog = test::LogLines;

struct GuardFixture : ::testing::Test, test::CaptureRig {
    GuardLog log;
    sim::Desktop& desktop = rig.machine.desktop();
    WindowsFocusGuard guard{desktop, desktop, rig.machine.display(), true};

    GuardFixture() { guard.attach_hooks(&hooks); }
    sim::Desktop::WindowInfo info(win::WindowHandle w) { return desktop.window_info(w).value(); }
};

TEST_F(GuardFixture, ActivationTakesTheFocusOverTheApplicationAndGivesItsInputMethodBack) {
    const auto app = desktop.open_application_window("Editor");
    const auto context = info(app).ime;
    ASSERT_TRUE(context);

    ASSERT_TRUE(guard.command(true));
    ASSERT_TRUE(log.wait_for("focus requested foreground_ok=true active_ok=true focus_ok=true"));
    const auto g = info(guard.window());
    EXPECT_EQ(g.title, "Korvane Input Guard");
    EXPECT_EQ(g.ex_style, win::kWsExLayered | win::kWsExToolWindow);
    EXPECT_EQ(g.style, win::kWsPopup);
    EXPECT_TRUE(g.visible && g.topmost);
    EXPECT_EQ(g.alpha, 1);
    EXPECT_EQ(g.user_data, 1);
    EXPECT_EQ(g.size, (win::Point{24, 24}));
    EXPECT_EQ(g.pos, (win::Point{0, 0})) << "no anchor yet";
    EXPECT_FALSE(g.ime) << "the guard's own input method is detached";
    const auto focus = desktop.focus_state();
    EXPECT_EQ(focus.foreground, guard.window());
    EXPECT_EQ(focus.focus, guard.window());
    EXPECT_FALSE(info(app).ime);
    EXPECT_EQ(desktop.ime_cancels(context), 1);
    EXPECT_EQ(log.count("[input:guard] created hwnd=0x"), 1u);
    EXPECT_EQ(log.count("raw_ok=true userdata=1"), 1u);

    // A second activation keeps the context saved first (its window is still there).
    ASSERT_TRUE(guard.command(true));
    ASSERT_TRUE(log.wait_for("focus requested", 2));
    EXPECT_EQ(log.count("disabled foreground IME"), 1u);
    EXPECT_EQ(desktop.ime_cancels(context), 1);

    ASSERT_TRUE(guard.command(false));
    ASSERT_TRUE(log.wait_for("[input:guard] hidden"));
    EXPECT_EQ(info(app).ime, context);
    EXPECT_EQ(log.count("restored foreground IME"), 1u);
    EXPECT_FALSE(info(guard.window()).visible);
    EXPECT_EQ(desktop.focus_state().foreground, app) << "hiding hands the foreground back";
    EXPECT_EQ(log.count("[input:guard] worker started"), 1u);
}

TEST_F(GuardFixture, AnAnchorBeforeTheFirstActivationPlacesTheWindowWhenItIsMade) {
    ASSERT_TRUE(guard.anchor(960, 540));
    ASSERT_TRUE(log.wait_for("[input:guard] worker started"));
    ASSERT_TRUE(guard.command(true));
    ASSERT_TRUE(log.wait_for("focus requested"));
    EXPECT_EQ(info(guard.window()).pos, (win::Point{948, 528}));
    ASSERT_TRUE(guard.anchor(100.4, 20));
    ASSERT_TRUE(guard.command(false));
    ASSERT_TRUE(log.wait_for("[input:guard] hidden"));
    EXPECT_EQ(info(guard.window()).pos, (win::Point{88, 8})) << "an anchor moves the window while it is shown";
    EXPECT_EQ(log.count("restored foreground IME"), 0u) << "no application had the foreground";
}

TEST_F(GuardFixture, AForegroundWindowThatClosedMeanwhileIsNotRestored) {
    const auto app = desktop.open_application_window("Editor");
    ASSERT_TRUE(guard.command(true));
    ASSERT_TRUE(log.wait_for("disabled foreground IME"));
    ASSERT_TRUE(desktop.close_window(app));
    ASSERT_TRUE(guard.command(false));
    ASSERT_TRUE(log.wait_for("[input:guard] hidden"));
    EXPECT_EQ(log.count("restored foreground IME"), 0u);
    EXPECT_FALSE(info(guard.window()).visible);

    // The next activation starts afresh with the window in the foreground then.
    const auto next = desktop.open_application_window("Terminal");
    ASSERT_TRUE(guard.command(true));
    ASSERT_TRUE(log.wait_for("disabled foreground IME", 2));
    EXPECT_FALSE(info(next).ime);
}

TEST_F(GuardFixture, RawKeysPassLocallyWhileCaptureIsOffAndTheCoresOwnAreSkipped) {
    ASSERT_TRUE(guard.command(true));
    ASSERT_TRUE(log.wait_for("focus requested"));
    rig.capture->capturing = false;
    const auto a = sim::physical_key("a").value();
    desktop.physical_key_event(a, true);
    ASSERT_TRUE(log.wait_for("local_pass=true reason=not_capturing"));
    EXPECT_EQ(log.count("[input:guard:raw] vk=65 scan=30 flags=0x0 key="), 1u);

    // A key this core injected: the hook consumed its echo; the guard must not route it again.
    rig.capture->capturing = true;
    const win::Input marked = win::KeyboardInput{.vk = a.vk, .scan = a.scan, .extra_info = kSelfInjectionMarker};
    desktop.inject_foreign(std::span(&marked, 1));
    desktop.physical_key_event(a, false);
    ASSERT_TRUE(log.wait_for("[input:guard] routed pass_local="));
    EXPECT_EQ(log.count("[input:guard:raw]"), 2u) << "the marked key was skipped";
    EXPECT_EQ(log.count("not_capturing"), 1u);
}

// The hook and the guard's raw input both see a key typed while the route is remote.
TEST(GuardWithCaptureThread, AKeySeenByTheHookAndByRawInputReachesThePeerOnce) {
    GuardLog log;
    test::RouterRig rig{test::rig_layout({test::rig_local(), test::rig_peer(2, 1920, 0)}), {.trace = true}};
    auto& desktop = rig.machine.desktop();
    WindowsInputCapture thread(CaptureDesktop{desktop, desktop, rig.machine.display()}, rig.capture);
    rig.capture->capturing = true;
    thread.start();
    ASSERT_TRUE(log.wait_for("hooks installed"));
    ASSERT_TRUE(thread.guard().command(true));
    ASSERT_TRUE(log.wait_for("focus requested"));
    ASSERT_TRUE(rig.move(1910, 500));
    ASSERT_FALSE(rig.move(1913, 500));
    ASSERT_TRUE(route_is_remote(*rig.capture));
    rig.items();

    const auto a = sim::physical_key("a").value();
    desktop.physical_key_event(a, true);
    desktop.physical_key_event(a, false);
    ASSERT_TRUE(desktop.settle());
    ASSERT_TRUE(log.wait_for("[input:guard] routed pass_local=", 2)) << "both raw copies were routed";
    int presses = 0;
    int releases = 0;
    for (const auto& item : rig.items()) {
        presses += std::holds_alternative<protocol::KeyPress>(item.msg);
        releases += std::holds_alternative<protocol::KeyRelease>(item.msg);
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
}

}  // namespace
}  // namespace korvane::input
