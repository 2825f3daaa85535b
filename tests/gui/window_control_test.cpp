// Showing, hiding and activating the main window over the simulated session's windows: the foreground
// taken from another program, the delayed re-shows and their end at a hide, the subclass that keeps
// the window activatable, and the tray labels that follow.
#include <gtest/gtest.h>

#include <optional>

#include <QQuickWindow>

#include "glent_app/window_control.hpp"
#include "sim/shell/session_windows.hpp"
#include "virtual_timers.hpp"

namespace korvane {
namespace {

using namespace glent_app;
using namespace std::chrono_literals;

std::size_t count_prefix(const std::vector<std::string>& calls, std::string_view prefix) {
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

struct WindowControl : ::testing::Test {
    ManualClock clock;
    test::VirtualUiTimers timers{clock};
    sim::SessionWindows windows;
    QQuickWindow window;
    MainWindow state;
    std::shared_ptr<GuiState> gui_state = std::make_shared<GuiState>(config::AppConfig{});
    std::shared_ptr<TrayLabelCell> show_label = std::make_shared<TrayLabelCell>(std::string(kTrayShowLabel));
    std::shared_ptr<TrayLabelCell> quit_label = std::make_shared<TrayLabelCell>(std::string(kTrayQuitLabel));
    std::shared_ptr<TrayHandle> tray;
    std::unique_ptr<MainWindowControl> control;

    void SetUp() override {
        TrayState t;
        t.events = std::make_shared<TrayEventQueue>();
        t.show_label = show_label;
        t.quit_label = quit_label;
        tray = std::make_shared<TrayHandle>(std::move(t));
        control = std::make_unique<MainWindowControl>(&window, &state, gui_state, tray, timers, windows, clock);
        window.resize(300, 200);
    }
    win::WindowHandle handle() { return windows.window_for(static_cast<std::uint64_t>(window.winId())).value(); }
    bool hidden() { return gui_state->with([](GuiStateFields& f) { return f.window_hidden; }); }
};

TEST_F(WindowControl, ShowingTakesTheForegroundFromAnotherProgramAndGivesTheWindowTheFocus) {
    const auto other = windows.open_foreign_window();
    ASSERT_EQ(windows.foreground(), other);
    control->show_main_window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(windows.foreground(), handle());
    EXPECT_EQ(windows.focus(), handle());
    EXPECT_EQ(windows.active(), handle());
    EXPECT_EQ(windows.attachments(), 0u);
    const auto calls = windows.calls();
    const auto attach = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("AttachThreadInput") && c.ends_with(", 1)"); });
    const auto fg = std::find(calls.begin(), calls.end(), "SetForegroundWindow(" + std::to_string(handle().value) + ")=1");
    const auto detach = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("AttachThreadInput") && c.ends_with(", 0)"); });
    EXPECT_TRUE(attach < fg && fg < detach) << ::testing::PrintToString(calls);
    const auto f = gui_state->with([](GuiStateFields& f) { return f; });
    EXPECT_FALSE(f.window_hidden);
    EXPECT_EQ(f.activation_grace_until, clock.now() + 1500ms);

    // Without the attachment another program's foreground would not be taken.
    const auto other2 = windows.open_foreign_window();
    EXPECT_FALSE(windows.set_foreground_window(handle()));
    EXPECT_EQ(windows.foreground(), other2);
}

TEST_F(WindowControl, TheShowIsRepeatedThreeTimesWithinHalfASecond) {
    control->show_main_window();
    windows.clear_calls();
    EXPECT_EQ(timers.pending(), 3u);
    timers.advance(419ms);
    EXPECT_EQ(count_prefix(windows.calls(), "SetForegroundWindow"), 2u);
    timers.advance(1ms);
    EXPECT_EQ(count_prefix(windows.calls(), "SetForegroundWindow"), 3u);
    EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(WindowControl, AHideCancelsThePendingReshowsSoTheWindowStaysHidden) {
    control->show_main_window();
    timers.advance(100ms);
    control->hide_main_window();
    EXPECT_EQ(timers.pending(), 0u);
    timers.advance(500ms);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(hidden());
    // A re-show that fires while the state says hidden does nothing either.
    control->show_main_window();
    gui_state->with([](GuiStateFields& f) { f.window_hidden = true; });
    window.hide();
    timers.advance(500ms);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowControl, HidingAndShowingFlipTheTrayLabelsInTheWindowsLanguage) {
    state.set_language_index(4);  // French
    control->hide_main_window();
    EXPECT_EQ(show_label->get(), "Afficher la fenêtre");
    EXPECT_EQ(quit_label->get(), "Quitter");
    control->show_main_window();
    EXPECT_EQ(show_label->get(), "Réduire dans la zone");
    state.set_language_index(0);
    control->hide_main_window();
    EXPECT_EQ(show_label->get(), "Show Window");
    EXPECT_EQ(quit_label->get(), "Quit");
    tray->shutdown();
    control->show_main_window();  // no tray: nothing to relabel
    EXPECT_EQ(show_label->get(), "Show Window");
}

TEST_F(WindowControl, AMinimisedWindowIsRestoredByAShowAndByAHide) {
    control->show_main_window();
    window.setWindowStates(Qt::WindowMinimized);
    EXPECT_TRUE(control->minimized());
    control->show_main_window();
    EXPECT_FALSE(control->minimized());
    window.setWindowStates(Qt::WindowMinimized);
    control->hide_main_window();
    EXPECT_FALSE(control->minimized());
    EXPECT_FALSE(window.isVisible());
}

TEST(MinimizeWatch, AMinimisedWindowGoesToTheTrayOnlyAfterTheGrace) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
    struct Case {
        const char* what;
        bool minimized;
        bool hidden;
        std::optional<std::chrono::milliseconds> grace_left;  // from now; negative: passed
        bool hides;
        bool grace_kept;
    };
    const Case cases[] = {
        {"not minimised", false, false, std::nullopt, false, false},
        {"minimised", true, false, std::nullopt, true, false},
        {"within the grace", true, false, 700ms, false, true},
        {"the grace has passed", true, false, -1ms, true, false},
        {"at the grace's end", true, false, 0ms, true, false},
        {"already hidden", true, true, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        GuiState state(config::AppConfig{});
        state.with([&](GuiStateFields& f) {
            f.window_hidden = c.hidden;
            if (c.grace_left) f.activation_grace_until = t0 + *c.grace_left;
        });
        EXPECT_EQ(minimize_watch_hides(state, c.minimized, t0), c.hides) << c.what;
        EXPECT_EQ(state.with([](GuiStateFields& f) { return f.activation_grace_until.has_value(); }), c.grace_kept)
            << c.what;
    }
}

TEST(ActivationFix, TheSubclassKeepsAWindowActivatable) {
    sim::SessionWindows windows;
    ActivationFix fix(windows);
    const auto h = windows.native_window(42);
    windows.set_toolkit_ex_style(h, win::kWsExNoActivate | win::kWsExTransparent | 0x100);
    windows.set_toolkit_answer(h, win::kWmMouseActivate, win::kMaNoActivate);
    windows.set_toolkit_answer(h, win::kWmNcHitTest, win::kHtTransparent);
    windows.set_toolkit_answer(h, win::kWmNcDestroy, 77);
    windows.set_toolkit_answer(h, 0x1234, 5);
    const auto toolkit_proc = windows.get_window_proc(h);

    fix.install(h);
    EXPECT_EQ(windows.ex_style(h), 0x100u);
    EXPECT_TRUE(fix.installed(h));
    EXPECT_EQ(windows.deliver(h, win::kWmMouseActivate), win::kMaActivate);
    EXPECT_EQ(windows.deliver(h, win::kWmNcHitTest), win::kHtClient);
    EXPECT_EQ(windows.deliver(h, 0x1234), 5);
    windows.set_toolkit_answer(h, win::kWmMouseActivate, win::kMaNoActivateAndEat);
    EXPECT_EQ(windows.deliver(h, win::kWmMouseActivate), win::kMaActivate);

    // The styles come back; the next style change strips them again.
    windows.set_toolkit_ex_style(h, win::kWsExNoActivate);
    windows.deliver(h, win::kWmStyleChanged);
    EXPECT_EQ(windows.ex_style(h), 0u);

    // A second install leaves one subclass: its forward still reaches the toolkit's procedure once.
    const auto subclass = windows.get_window_proc(h);
    fix.install(h);
    EXPECT_EQ(windows.get_window_proc(h), subclass);
    EXPECT_EQ(windows.deliver(h, 0x1234), 5);

    // Destruction puts the toolkit's procedure back and answers as it does.
    EXPECT_EQ(windows.deliver(h, win::kWmNcDestroy), 77);
    EXPECT_EQ(windows.get_window_proc(h), toolkit_proc);
    EXPECT_FALSE(fix.installed(h));
}

}  // namespace
}  // namespace korvane
