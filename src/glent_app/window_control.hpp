#pragma once
// Showing, hiding and activating the main window. Windows keeps the foreground from a process that
// does not own it, and the toolkit's window can carry styles that refuse activation, so bringing the
// window forward attaches to the foreground thread's input for the moment of the switch, and every
// window the GUI shows gets a subclass procedure that keeps it activatable. Qt does the showing itself
// (show, showNormal, raise, requestActivate); the Win32 steps go through the window-activation seam.
// UI thread only.
#include <QPointer>
#include <QQuickWindow>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "config/ui_language.hpp"
#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/ui_timers.hpp"
#include "util/time.hpp"
#include "win/window_activation.hpp"

namespace korvane::glent_app {

// After a show, the minimise watch leaves the window alone this long.
inline constexpr std::chrono::milliseconds kActivationGrace{1500};
// The show is repeated at these delays, in case the first attempt lost the foreground race.
inline constexpr std::chrono::milliseconds kReshowDelays[] = {std::chrono::milliseconds(60),
                                                              std::chrono::milliseconds(180),
                                                              std::chrono::milliseconds(420)};

// The subclass that keeps windows activatable: it strips the no-activate and transparent styles
// whenever they may have come back, turns "don't activate" answers into "activate" and transparent
// hit tests into client hits, and puts the earlier procedure back when the window is destroyed. One per
// seam; it may outlive nothing it was given (the procedure it installs holds it weakly).
class ActivationFix {
public:
    explicit ActivationFix(win::WindowActivation& seam);
    ~ActivationFix();
    ActivationFix(const ActivationFix&) = delete;
    ActivationFix& operator=(const ActivationFix&) = delete;

    // Strips the styles and subclasses the window once (a window already subclassed keeps one).
    void install(win::WindowHandle window);
    void strip_activation_styles(win::WindowHandle window);
    // Whether the window is subclassed now.
    bool installed(win::WindowHandle window) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The tray menu's texts for the language: "Show Window" while the window is hidden, else "Minimize to
// tray", then "Quit"; nothing while no tray runs.
void localize_tray_labels(TrayHandle& tray, config::UiLanguage language, bool hidden);

class MainWindowControl {
public:
    MainWindowControl(QQuickWindow* window, MainWindow* state, std::shared_ptr<GuiState> gui_state,
                      std::shared_ptr<TrayHandle> tray, UiTimers& timers, win::WindowActivation& seam,
                      Clock clock = system_clock());

    // Shown, not minimised, brought to the front; `window_hidden` cleared and the activation grace
    // started; the show repeated after 60, 180 and 420 ms while the window is still meant to be shown;
    // the tray's first entry then offers to minimise.
    void show_main_window();
    // Not minimised, hidden; `window_hidden` set; pending re-shows cancelled; the tray's first entry
    // then offers to show.
    void hide_main_window();
    // Best effort at every step: the handle, the subclass, a restore, the input attachments around the
    // foreground switch, the z-order, the foreground, activation and focus, detaching in reverse.
    void bring_window_to_front();
    // The native handle of the window, subclassed; a toolkit handle that is no Win32 one changes nothing.
    void capture_main_window_handle();
    win::WindowHandle main_window_handle() const { return handle_; }
    bool minimized() const;

    ActivationFix& activation_fix() { return fix_; }
    win::WindowActivation& seam() { return seam_; }

private:
    void show_steps();
    config::UiLanguage language() const;

    QPointer<QQuickWindow> window_;
    QPointer<MainWindow> state_;
    std::shared_ptr<GuiState> gui_state_;
    std::shared_ptr<TrayHandle> tray_;
    UiTimers& timers_;
    win::WindowActivation& seam_;
    Clock clock_;
    ActivationFix fix_;
    win::WindowHandle handle_;
    std::vector<TimerHandle> reshows_;
};

// One look of the minimise watch: whether a minimised main window goes to the tray now. Never before the
// activation grace after a show has passed (a grace that has passed is cleared), and not when the
// window is already hidden.
bool minimize_watch_hides(GuiState& state, bool minimized, GuiStateFields::Instant now);

// Clears the toolkit's minimised state of the window.
void clear_minimized(QWindow& window);

}  // namespace korvane::glent_app
