#pragma once
// The normal run of the GUI program: the configuration, the core, the first commands, the main window,
// the event loop, and what follows it.
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "glent_app/actions.hpp"
#include "glent_app/core_control.hpp"
#include "glent_app/dialogs.hpp"
#include "glent_app/tray_bridge.hpp"
#include "glent_app/gui_state.hpp"
#include "glent_app/layout_handlers.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/status_loop.hpp"
#include "glent_app/ui_poster.hpp"
#include "glent_app/ui_timers.hpp"
#include "glent_app/update_check.hpp"
#include "glent_app/update_page.hpp"
#include "glent_app/window_control.hpp"
#include "util/error.hpp"
#include "win/gui_platform.hpp"

namespace korvane::sim {
class Shell;
}

namespace korvane::glent_app {

inline constexpr std::string_view kVersionText = "v1.0.9";
inline constexpr std::string_view kStartMinimizedFlag = "--korvane-start-minimized";

struct GuiRunOptions {
    std::vector<std::string> args;
    CoreSystem core = real_core_system();
    // The status thread's deps apart from posting and delivering, which the session fills in; empty
    // means the real ones.
    std::function<StatusLoopDeps()> status_deps;
    // The session's windows, registry and notification area; unset: a simulated shell of its own.
    std::optional<win::GuiPlatform> platform;
    // This machine's address as the window shows it; empty: the cached probe.
    std::function<std::string()> local_address;
    // The update check's fetch, clock and state file. The default fetches nothing, so no check runs;
    // the program passes the real fetch. An empty state path means the data folder's update_state.bin.
    UpdateCheckDeps update;
    // How long the start waits for the tray's window.
    std::chrono::milliseconds tray_wait = std::chrono::milliseconds(2000);
};

// The minimise watch's period.
inline constexpr std::chrono::milliseconds kMinimizeWatchPeriod{200};

// The configuration this run uses. A device id that the file does not hold is taken from a fresh
// status of a core that is already running (so the GUI and that core keep one id), else made new, and
// written to app_config.bin before any core is started, since a core started without it would make and
// store an id of its own. The share name is trimmed in memory only.
config::AppConfig prepare_gui_config(const CoreSystem& core);

// Everything from the configuration to the shown main window; then the event loop runs, then finish().
// Needs the QApplication, on its thread.
class GuiSession {
public:
    static Result<std::unique_ptr<GuiSession>> start(GuiRunOptions options);
    ~GuiSession();

    MainWindow& main_window() { return *state_; }
    QQuickWindow* window() { return window_.get(); }
    const config::AppConfig& config() const { return config_; }
    bool core_spawned() const { return core_spawned_; }
    bool started_minimized() const { return started_minimized_; }
    GuiState& gui_state() { return *gui_state_; }
    MainWindowControl& window_control() { return *control_; }
    Dialogs& dialogs() { return *dialogs_; }
    TrayHandle& tray() { return *tray_; }
    win::GuiPlatform platform() const { return platform_; }
    UpdatePage& update_page() { return *update_page_; }

    // Shows the main window and brings it forward.
    void show_main_window();
    void hide_main_window();

    // Sharing off in the core, the tray shut down, the event loop asked to quit; the core keeps running.
    void quit_app();

    // After the event loop: no more deliveries, the status thread ended, sharing off in the core (which
    // keeps running), the tray shut down.
    void finish();

private:
    GuiSession() = default;

    Status start_status_thread();
    void start_update_check(bool manual);
    void install_handlers();
    void minimize_watch();

    std::string local_address() const;

    GuiRunOptions options_;
    std::unique_ptr<sim::Shell> own_shell_;
    win::GuiPlatform platform_;
    std::unique_ptr<QtUiTimers> timers_;
    config::AppConfig config_;
    bool core_spawned_ = false;
    bool started_minimized_ = false;
    bool finished_ = false;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<MainWindow> state_;
    std::unique_ptr<QQuickWindow> window_;
    std::shared_ptr<GuiState> gui_state_;
    std::shared_ptr<TrayHandle> tray_ = std::make_shared<TrayHandle>();
    std::unique_ptr<MainWindowControl> control_;
    std::unique_ptr<LayoutEditor> editor_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<TrayBridge> tray_bridge_;
    std::shared_ptr<PendingShareSettings> pending_settings_ = std::make_shared<PendingShareSettings>();
    TimerHandle minimize_watch_;
    TimerHandle handle_retry_;
    // Declared after what its deliveries touch, so that it is closed and joined first.
    std::unique_ptr<UiPoster> poster_;
    // The update page goes before the window and engine that hold its web view; the checks' poster
    // is closed and the check threads are stopped and joined before it.
    std::unique_ptr<UpdatePage> update_page_;
    std::shared_ptr<UiPoster> update_poster_;
    UpdateChecks update_checks_;
    std::jthread status_thread_;
};

// start, the event loop (SIGTERM and SIGINT end it as quitting does), finish.
Status run_gui(GuiRunOptions options);

}  // namespace korvane::glent_app
