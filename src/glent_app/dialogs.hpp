#pragma once
// The six secondary windows, built once and hidden: four modal dialogs of the main window (settings,
// manual connect, close, About) and two popups at the pointer (recent connections, input devices).
// Showing copies the texts in, places the window and, for a dialog, makes the main window its owner
// and disables it until the dialog ends. Closing after a button press waits 80 ms, so that the
// pressed button is drawn before the window goes. UI thread only.
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>
#include <string>

#include "glent_app/dialog_states.hpp"
#include "glent_app/input_devices_window.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/placement.hpp"
#include "glent_app/ui_timers.hpp"
#include "glent_app/window_control.hpp"
#include "util/error.hpp"

namespace korvane::glent_app {

inline constexpr std::chrono::milliseconds kCloseDelay{80};
inline constexpr std::chrono::milliseconds kReplaceDelay{30};

struct DialogSize {
    double w = 0;
    double h = 0;
};
inline constexpr DialogSize kSettingsSize{390, 249};
inline constexpr DialogSize kManualConnectSize{380, 147};
inline constexpr DialogSize kCloseDialogSize{390, 133};
inline constexpr double kAboutWidth = 390;
inline constexpr DialogSize kRecentSize{300, 320};
inline constexpr double kInputDevicesWidth = 360;

// The settings dialog's hint when it opens at start without a share name.
std::string_view settings_start_hint(config::UiLanguage language);

class Dialogs {
public:
    static Result<std::unique_ptr<Dialogs>> create(QQmlEngine& engine, MainWindow* main_state, QQuickWindow* main_window,
                                                   MainWindowControl& control, UiTimers& timers);
    ~Dialogs();

    SettingsDialogState& settings() { return *settings_; }
    ManualConnectDialogState& manual_connect() { return *manual_; }
    CloseConfirmDialogState& close_dialog() { return *close_; }
    AboutWindowState& about() { return *about_; }
    RecentConnectionsWindowState& recent() { return *recent_; }
    InputDevicesWindowState& input_devices() { return *input_; }
    QQuickWindow* settings_window() { return settings_window_.get(); }
    QQuickWindow* manual_connect_window() { return manual_window_.get(); }
    QQuickWindow* close_dialog_window() { return close_window_.get(); }
    QQuickWindow* about_window() { return about_window_.get(); }
    QQuickWindow* recent_window() { return recent_window_.get(); }
    QQuickWindow* input_devices_window() { return input_window_.get(); }

    // The show handlers.
    void show_close_dialog();
    void show_manual_connect();
    void show_about();
    void show_recent_connections();
    void show_input_devices();
    void close_popup_windows();
    // The settings dialog over the main window at start, with the hint of the language shown.
    void show_settings_at_start();

    // The main window's and each dialog's title-bar close, and the dialogs' buttons relayed to the main
    // window's callbacks.
    void install_handlers();

    // Placement (sizes logical, rectangles physical).
    PhysicalRect window_screen_rect(QQuickWindow* window) const;
    void set_window_geometry(QQuickWindow* window, const PhysicalRect& rect);
    void place_dialog_centered(QQuickWindow* dialog, double w, double h);
    void place_dialog_at_offset(QQuickWindow* dialog, double x, double y, double w, double h);
    PhysicalRect place_popup_near_pointer(QQuickWindow* popup, double anchor_x, double anchor_y, double w, double h);
    double scale() const;

    void begin_modal_dialog(QQuickWindow* dialog);
    void end_modal_dialog(QQuickWindow* dialog);
    // Hides the window after 80 ms.
    void hide_window_later(QQuickWindow* window);
    // After 80 ms: the modal dialog ends (or just hides without a main window), then `then` runs.
    void close_modal_later(QQuickWindow* dialog, std::function<void()> then = {});

private:
    Dialogs(MainWindow* main_state, QQuickWindow* main_window, MainWindowControl& control, UiTimers& timers);
    void show_modal(QQuickWindow* dialog, DialogSize size);
    void owner_and_foreground(QQuickWindow* dialog);
    void show_popup(QQuickWindow* popup, double anchor_x, double anchor_y, double w, double h);
    WorkAreaNear work_area_near() const;
    CloseAnswer close_modal_by_title_bar(QQuickWindow* dialog, void (MainWindow::*clear)(const bool&));

    QPointer<MainWindow> main_;
    QPointer<QQuickWindow> main_window_;
    MainWindowControl& control_;
    UiTimers& timers_;
    std::unique_ptr<SettingsDialogState> settings_;
    std::unique_ptr<ManualConnectDialogState> manual_;
    std::unique_ptr<CloseConfirmDialogState> close_;
    std::unique_ptr<AboutWindowState> about_;
    std::unique_ptr<RecentConnectionsWindowState> recent_;
    std::unique_ptr<InputDevicesWindowState> input_;
    std::unique_ptr<QQuickWindow> settings_window_;
    std::unique_ptr<QQuickWindow> manual_window_;
    std::unique_ptr<QQuickWindow> close_window_;
    std::unique_ptr<QQuickWindow> about_window_;
    std::unique_ptr<QQuickWindow> recent_window_;
    std::unique_ptr<QQuickWindow> input_window_;
};

}  // namespace korvane::glent_app
