#pragma once
// The main window's properties and callbacks as one QObject that the QML markup binds to: every text
// by the name of the text it shows, the status, sharing and popup flags, the fitted lengths, the
// models and the four properties that the settings form edits. Setters notify only on a change, so
// bindings re-run only when a property moved. Each callback is an invokable that runs the one handler
// installed for it (a new handler replaces the old; without one nothing happens). All of it lives on
// the UI thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <utility>

#include "glent_app/list_models.hpp"

// A property with a getter, a setter that notifies only on a change, and its change signal.
#define KORVANE_PROPERTY_WITH_SETTER(type, name, setter, initial)                      \
    Q_PROPERTY(type name READ name WRITE setter NOTIFY name##Changed)                  \
public:                                                                                \
    type name() const { return name##_; }                                              \
    void setter(const type& value) {                                                   \
        if (name##_ == value) return;                                                  \
        name##_ = value;                                                               \
        Q_EMIT name##Changed();                                                        \
    }                                                                                  \
    Q_SIGNAL void name##Changed();                                                     \
                                                                                       \
private:                                                                               \
    type name##_ = initial;

#define KORVANE_PROPERTY(type, name, initial) KORVANE_PROPERTY_WITH_SETTER(type, name, set_##name, initial)

namespace korvane::glent_app {

// The one handler of a callback. The handler is copied before it runs, so a handler that installs
// another one (or clears its own) finishes with the code it started with.
template <class... A>
class Callback {
public:
    void set(std::function<void(A...)> handler) { handler_ = std::move(handler); }
    bool installed() const { return static_cast<bool>(handler_); }
    void operator()(const A&... args) const {
        auto h = handler_;
        if (h) h(args...);
    }

private:
    std::function<void(A...)> handler_;
};

// A press on the layout canvas: the position on the 500 x 380 card area, the same point in the content
// row's coordinates, and the button (2 right, 1 any other).
struct LayoutPointerEvent {
    float x = 0;
    float y = 0;
    float window_x = 0;
    float window_y = 0;
    int button = 1;
    friend bool operator==(const LayoutPointerEvent&, const LayoutPointerEvent&) = default;
};

// A card drag: the card's node key and the pointer's movement since the press (an offset, not a position).
struct DraggedScreenEvent {
    QString node_key;
    float x = 0;
    float y = 0;
    friend bool operator==(const DraggedScreenEvent&, const DraggedScreenEvent&) = default;
};

class MainWindow : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MainWindowState)

public:
    explicit MainWindow(QObject* parent = nullptr);

    // Texts of the text table, by id.
    KORVANE_PROPERTY(QString, file_menu_text, QStringLiteral("File"))  // 1
    KORVANE_PROPERTY(QString, recent_menu_text, QStringLiteral("Recent"))  // 2
    KORVANE_PROPERTY(QString, sharing_menu_text, QStringLiteral("Sharing"))  // 3
    KORVANE_PROPERTY(QString, machines_menu_text, QStringLiteral("Machines"))  // 4
    KORVANE_PROPERTY(QString, help_menu_text, QStringLiteral("Help"))  // 5
    KORVANE_PROPERTY(QString, check_updates_text, QStringLiteral("Check for updates"))  // 6
    KORVANE_PROPERTY(QString, update_required_text, QStringLiteral("Update required"))  // 7
    KORVANE_PROPERTY(QString, update_available_text, QStringLiteral("Update available"))  // 8
    KORVANE_PROPERTY(QString, open_update_text, QStringLiteral("Open update"))  // 9
    KORVANE_PROPERTY(QString, close_text, QStringLiteral("Close"))  // 10
    KORVANE_PROPERTY(QString, shared_input_text, QStringLiteral("Shared Input"))  // 11
    KORVANE_PROPERTY(QString, auto_discover_text, QStringLiteral("Auto-discover same-name shares"))  // 12
    KORVANE_PROPERTY(QString, running_text, QStringLiteral("Running"))  // 13
    KORVANE_PROPERTY(QString, peers_text, QStringLiteral("Peers"))  // 15
    KORVANE_PROPERTY(QString, current_badge_text, QStringLiteral("Current"))  // 16
    KORVANE_PROPERTY(QString, source_badge_text, QStringLiteral("Source"))  // 17
    KORVANE_PROPERTY(QString, local_text, QStringLiteral("Local"))  // 18
    KORVANE_PROPERTY(QString, optional_text, QStringLiteral("Optional"))  // 19
    KORVANE_PROPERTY(QString, minimize_text, QStringLiteral("Minimize"))  // 20
    KORVANE_PROPERTY(QString, show_window_text, QStringLiteral("Show Window"))  // 21
    KORVANE_PROPERTY(QString, quit_text, QStringLiteral("Quit"))  // 22
    KORVANE_PROPERTY(QString, this_device_text, QStringLiteral("This Device"))  // 23
    KORVANE_PROPERTY(QString, manual_connect_text, QStringLiteral("Manual Connect"))  // 24
    KORVANE_PROPERTY(QString, connect_text, QStringLiteral("Connect"))  // 25
    KORVANE_PROPERTY(QString, cancel_text, QStringLiteral("Cancel"))  // 26
    KORVANE_PROPERTY(QString, settings_text, QStringLiteral("Settings"))  // 27
    KORVANE_PROPERTY(QString, run_at_login_text, QStringLiteral("Run Korvane at login"))  // 28
    KORVANE_PROPERTY(QString, language_text, QStringLiteral("Language"))  // 29
    KORVANE_PROPERTY(QString, share_name_text, QStringLiteral("Share name"))  // 30
    KORVANE_PROPERTY(QString, password_text, QStringLiteral("Password"))  // 31
    KORVANE_PROPERTY(QString, save_settings_text, QStringLiteral("Save Settings"))  // 32
    KORVANE_PROPERTY(QString, transfer_label_text, QStringLiteral("Transfer"))  // 33
    KORVANE_PROPERTY(QString, recent_connections_text, QStringLiteral("Recent Connections"))  // 34
    KORVANE_PROPERTY(QString, restore_text, QStringLiteral("Restore"))  // 35
    KORVANE_PROPERTY(QString, screen_layout_text, QStringLiteral("Screen Layout"))  // 36
    KORVANE_PROPERTY(QString, compact_text, QStringLiteral("Compact"))  // 37
    KORVANE_PROPERTY(QString, stop_text, QStringLiteral("Stop"))  // 38
    KORVANE_PROPERTY(QString, share_text, QStringLiteral("Share"))  // 39
    KORVANE_PROPERTY(QString, remove_text, QStringLiteral("Remove"))  // 40
    KORVANE_PROPERTY(QString, input_devices_text, QStringLiteral("Input Devices"))  // 41
    KORVANE_PROPERTY(QString, no_input_devices_text, QStringLiteral("No input devices"))  // 42
    KORVANE_PROPERTY(QString, online_text, QStringLiteral("Online"))  // 43
    KORVANE_PROPERTY(QString, offline_text, QStringLiteral("Offline"))  // 44
    KORVANE_PROPERTY(QString, shared_text, QStringLiteral("Shared"))  // 45
    KORVANE_PROPERTY(QString, not_shared_text, QStringLiteral("Not shared"))  // 46
    KORVANE_PROPERTY(QString, input_sharing_setting_text, QStringLiteral("Input sharing setting"))  // 47
    KORVANE_PROPERTY(QString, current_state_text, QStringLiteral("Current state"))  // 48
    KORVANE_PROPERTY(QString, start_sharing_text, QStringLiteral("Start sharing"))  // 49
    KORVANE_PROPERTY(QString, stop_sharing_text, QStringLiteral("Stop sharing"))  // 51
    KORVANE_PROPERTY(QString, no_machines_text, QStringLiteral("No machines"))  // 52
    KORVANE_PROPERTY(QString, keyboards_text, QStringLiteral("Keyboards"))  // 53
    KORVANE_PROPERTY(QString, mice_text, QStringLiteral("Mice"))  // 54
    KORVANE_PROPERTY(QString, about_text, QStringLiteral("About"))  // 55
    KORVANE_PROPERTY(QString, website_text, QString())  // 56
    KORVANE_PROPERTY(QString, tagline_text, QStringLiteral("Share keyboard, mouse, clipboard, and files across devices."))  // 57
    KORVANE_PROPERTY(QString, contact_label_text, QStringLiteral("Contact:"))  // 58
    KORVANE_PROPERTY(QString, email_label_text, QStringLiteral("Email"))  // 59
    KORVANE_PROPERTY(QString, credit_text, QStringLiteral("The interface is built with Qt."))  // 60
    KORVANE_PROPERTY(QString, ok_text, QStringLiteral("OK"))  // 61
    KORVANE_PROPERTY(QString, accessibility_text, QStringLiteral("Accessibility"))  // 62
    KORVANE_PROPERTY(QString, input_monitoring_text, QStringLiteral("Input Monitoring"))  // 63
    KORVANE_PROPERTY(QString, repair_permissions_text, QStringLiteral("Repair Permissions"))  // 64
    KORVANE_PROPERTY(QString, firewall_settings_text, QStringLiteral("Firewall Settings"))  // 65
    KORVANE_PROPERTY(QString, close_dialog_title_text, QStringLiteral("Close Korvane"))  // 66
    KORVANE_PROPERTY(QString, close_dialog_message_text, QStringLiteral("Minimize Korvane to the tray, or quit it completely?"))  // 67

    // Other texts.
    KORVANE_PROPERTY(QString, window_title, QStringLiteral("Korvane"))
    KORVANE_PROPERTY(QString, dpi_text, QStringLiteral("DPI"))
    KORVANE_PROPERTY(QString, share_screen_text, QString())
    KORVANE_PROPERTY(QString, stop_screen_session_text, QString())
    KORVANE_PROPERTY(QString, open_remote_screen_text, QString())
    KORVANE_PROPERTY(QString, font_family, QString())
    KORVANE_PROPERTY(QString, contact_email_text, QStringLiteral("support@korvane.example"))
    KORVANE_PROPERTY(QString, credit_link_text, QStringLiteral("https://www.qt.io/"))
    KORVANE_PROPERTY(QString, version_text, QString())
    KORVANE_PROPERTY(QString, status_text, QStringLiteral("Starting..."))
    KORVANE_PROPERTY(QString, sharing_button_text, QStringLiteral("Share Input"))
    KORVANE_PROPERTY(QString, peer_count_text, QStringLiteral("0 connected"))
    KORVANE_PROPERTY(QString, local_address_text, QStringLiteral("127.0.0.1"))
    KORVANE_PROPERTY(QString, local_scale_text, QString())
    KORVANE_PROPERTY(QString, local_machine_text, QString())
    KORVANE_PROPERTY(QString, layout_summary_text, QString())
    KORVANE_PROPERTY(QString, transfer_text, QString())
    KORVANE_PROPERTY(QString, permission_text, QString())
    KORVANE_PROPERTY(QString, update_version, QString())
    KORVANE_PROPERTY(QString, update_url, QString())
    KORVANE_PROPERTY(QString, update_notes_text, QString())
    KORVANE_PROPERTY(QString, manual_connect_address, QString())
    KORVANE_PROPERTY(QString, drag_node_key, QString())
    KORVANE_PROPERTY(QString, selected_machine_key, QString())
    KORVANE_PROPERTY(QString, selected_machine_name, QString())
    KORVANE_PROPERTY(QString, selected_machine_address, QString())
    KORVANE_PROPERTY(QString, selected_machine_device_id, QString())
    KORVANE_PROPERTY(QString, selected_machine_status_text, QString())

    // State flags.
    KORVANE_PROPERTY(bool, core_running, false)
    KORVANE_PROPERTY(bool, sharing_enabled, false)
    KORVANE_PROPERTY(bool, input_device_control_enabled, false)
    KORVANE_PROPERTY(bool, input_devices_available, false)
    KORVANE_PROPERTY(bool, screen_sessions_enabled, false)
    KORVANE_PROPERTY(bool, has_recent_connections, false)
    KORVANE_PROPERTY(bool, transfer_active, false)
    KORVANE_PROPERTY(bool, permission_panel_visible, false)
    KORVANE_PROPERTY(bool, accessibility_button_visible, false)
    KORVANE_PROPERTY(bool, input_monitoring_button_visible, false)
    KORVANE_PROPERTY(bool, repair_button_visible, false)
    KORVANE_PROPERTY(bool, firewall_button_visible, false)
    KORVANE_PROPERTY(bool, update_page_visible, false)
    KORVANE_PROPERTY(bool, update_required, false)
    KORVANE_PROPERTY(bool, update_notice_inline, false)
    KORVANE_PROPERTY(bool, update_webview_shown, false)
    KORVANE_PROPERTY(bool, about_open, false)
    KORVANE_PROPERTY(bool, settings_open, false)
    KORVANE_PROPERTY(bool, close_dialog_open, false)
    KORVANE_PROPERTY(bool, manual_connect_open, false)
    KORVANE_PROPERTY(bool, recent_connections_open, false)
    KORVANE_PROPERTY(bool, input_devices_open, false)
    KORVANE_PROPERTY(bool, file_menu_open, false)
    KORVANE_PROPERTY(bool, machines_menu_open, false)
    KORVANE_PROPERTY(bool, drag_active, false)
    KORVANE_PROPERTY(bool, selected_machine_online, false)
    KORVANE_PROPERTY(bool, selected_machine_sharing, false)

    // Lengths, in logical pixels.
    KORVANE_PROPERTY(float, status_badge_width, 88.0f)
    KORVANE_PROPERTY(float, sharing_button_width, 96.0f)
    KORVANE_PROPERTY(float, minimize_button_width, 96.0f)
    KORVANE_PROPERTY(float, manual_connect_button_width, 84.0f)
    KORVANE_PROPERTY(float, recent_connections_button_width, 82.0f)
    KORVANE_PROPERTY(float, accessibility_button_width, 100.0f)
    KORVANE_PROPERTY(float, input_monitoring_button_width, 116.0f)
    KORVANE_PROPERTY(float, repair_button_width, 116.0f)
    KORVANE_PROPERTY(float, firewall_button_width, 112.0f)
    KORVANE_PROPERTY(float, source_badge_width, 78.0f)
    KORVANE_PROPERTY(float, current_badge_width, 72.0f)
    KORVANE_PROPERTY(float, update_page_height, 100.0f)
    KORVANE_PROPERTY(float, permission_panel_height, 92.0f)
    KORVANE_PROPERTY(float, input_devices_anchor_x, 0.0f)
    KORVANE_PROPERTY(float, input_devices_anchor_y, 0.0f)
    KORVANE_PROPERTY(float, popup_anchor_x, 0.0f)
    KORVANE_PROPERTY(float, popup_anchor_y, 0.0f)
    KORVANE_PROPERTY(float, drag_offset_x, 0.0f)
    KORVANE_PROPERTY(float, drag_offset_y, 0.0f)

    // Edited by the settings form as well as written by the application.
    KORVANE_PROPERTY(QString, share_name, QString())
    KORVANE_PROPERTY(QString, share_password, QString())
    // Its setter has another name: set_run_at_login is the check box's callback.
    KORVANE_PROPERTY_WITH_SETTER(bool, run_at_login, set_run_at_login_checked, false)
    KORVANE_PROPERTY(int, language_index, 0)

    // Models. The three row models are the window's own and keep their identity; the application
    // replaces their rows.
    Q_PROPERTY(korvane::glent_app::ScreenCardsModel* screen_cards_model READ screen_cards_model CONSTANT)
    Q_PROPERTY(korvane::glent_app::InputDevicesModel* input_devices_model READ input_devices_model CONSTANT)
    Q_PROPERTY(korvane::glent_app::RecentConnectionsModel* recent_connections_model READ recent_connections_model CONSTANT)

public:
    ScreenCardsModel* screen_cards_model() const { return screen_cards_; }
    InputDevicesModel* input_devices_model() const { return input_devices_; }
    RecentConnectionsModel* recent_connections_model() const { return recent_connections_; }

private:
    ScreenCardsModel* screen_cards_;
    InputDevicesModel* input_devices_;
    RecentConnectionsModel* recent_connections_;

    KORVANE_PROPERTY(QStringList, language_model, QStringList())
    // Declared for the in-window menu bar; the menu bar is markup of its own, so nothing fills it.
    KORVANE_PROPERTY(QVariantList, menu_bar_entries, QVariantList())
    KORVANE_PROPERTY(QString, update_notes_styled, QString())

    // Callbacks.
public:
    Q_INVOKABLE void set_run_at_login(bool checked) { on_set_run_at_login(checked); }
    Callback<bool> on_set_run_at_login;
public:
    Q_INVOKABLE void check_for_updates() { on_check_for_updates(); }
    Callback<> on_check_for_updates;
public:
    Q_INVOKABLE void close_popup_windows() { on_close_popup_windows(); }
    Callback<> on_close_popup_windows;
public:
    Q_INVOKABLE void close_update_notice_clicked() { on_close_update_notice_clicked(); }
    Callback<> on_close_update_notice_clicked;
public:
    Q_INVOKABLE void compact_screens() { on_compact_screens(); }
    Callback<> on_compact_screens;
public:
    Q_INVOKABLE void remove_machine(const QString& node_key) { on_remove_machine(node_key); }
    Callback<QString> on_remove_machine;
public:
    Q_INVOKABLE void menu_activated(const QVariant& entry) { on_menu_activated(entry); }
    Callback<QVariant> on_menu_activated;
public:
    // The one callback with a result: the child entries of a menu entry.
    Q_INVOKABLE QVariant menu_sub_menu(const QVariant& entry) {
        auto h = menu_sub_menu_handler_;
        return h ? h(entry) : QVariant();
    }
    void set_menu_sub_menu_handler(std::function<QVariant(const QVariant&)> h) { menu_sub_menu_handler_ = std::move(h); }
private:
    std::function<QVariant(const QVariant&)> menu_sub_menu_handler_;
public:
    Q_INVOKABLE void minimize_to_tray() { on_minimize_to_tray(); }
    Callback<> on_minimize_to_tray;
public:
    Q_INVOKABLE void select_language(const QString& display_name) { on_select_language(display_name); }
    Callback<QString> on_select_language;
public:
    Q_INVOKABLE void layout_pointer_pressed(float x, float y, float window_x, float window_y, int button) {
        on_layout_pointer_pressed(LayoutPointerEvent{x, y, window_x, window_y, button});
    }
    Callback<LayoutPointerEvent> on_layout_pointer_pressed;
public:
    Q_INVOKABLE void layout_pointer_moved(float x, float y) { on_layout_pointer_moved(x, y); }
    Callback<float, float> on_layout_pointer_moved;
public:
    Q_INVOKABLE void layout_pointer_released() { on_layout_pointer_released(); }
    Callback<> on_layout_pointer_released;
public:
    Q_INVOKABLE void manual_connect_requested(const QString& address) { on_manual_connect_requested(address); }
    Callback<QString> on_manual_connect_requested;
public:
    Q_INVOKABLE void fix_accessibility() { on_fix_accessibility(); }
    Callback<> on_fix_accessibility;
public:
    Q_INVOKABLE void show_input_devices() { on_show_input_devices(); }
    Callback<> on_show_input_devices;
public:
    Q_INVOKABLE void open_firewall_settings() { on_open_firewall_settings(); }
    Callback<> on_open_firewall_settings;
public:
    Q_INVOKABLE void fix_input_monitoring() { on_fix_input_monitoring(); }
    Callback<> on_fix_input_monitoring;
public:
    Q_INVOKABLE void show_manual_connect() { on_show_manual_connect(); }
    Callback<> on_show_manual_connect;
public:
    Q_INVOKABLE void open_website() { on_open_website(); }
    Callback<> on_open_website;
public:
    Q_INVOKABLE void show_recent_connections() { on_show_recent_connections(); }
    Callback<> on_show_recent_connections;
public:
    Q_INVOKABLE void open_link(const QString& url) { on_open_link(url); }
    Callback<QString> on_open_link;
public:
    Q_INVOKABLE void open_update() { on_open_update(); }
    Callback<> on_open_update;
public:
    Q_INVOKABLE void quit_app() { on_quit_app(); }
    Callback<> on_quit_app;
public:
    Q_INVOKABLE void repair_permissions() { on_repair_permissions(); }
    Callback<> on_repair_permissions;
public:
    Q_INVOKABLE void request_screenshot(const QString& node_key) { on_request_screenshot(node_key); }
    Callback<QString> on_request_screenshot;
public:
    Q_INVOKABLE void restore_machine(const QString& node_key) { on_restore_machine(node_key); }
    Callback<QString> on_restore_machine;
public:
    Q_INVOKABLE void save_share_settings(const QString& share_name, const QString& password) { on_save_share_settings(share_name, password); }
    Callback<QString, QString> on_save_share_settings;
public:
    Q_INVOKABLE void screen_drag_dropped(const QString& node_key, float x, float y) {
        on_screen_drag_dropped(DraggedScreenEvent{node_key, x, y});
    }
    Callback<DraggedScreenEvent> on_screen_drag_dropped;
public:
    Q_INVOKABLE void screen_drag_started(const QString& node_key) { on_screen_drag_started(node_key); }
    Callback<QString> on_screen_drag_started;
public:
    Q_INVOKABLE void screen_drag_moved(const QString& node_key, float x, float y) {
        on_screen_drag_moved(DraggedScreenEvent{node_key, x, y});
    }
    Callback<DraggedScreenEvent> on_screen_drag_moved;
public:
    Q_INVOKABLE void screen_session_toggled(bool on) { on_screen_session_toggled(on); }
    Callback<bool> on_screen_session_toggled;
public:
    Q_INVOKABLE void open_remote_screen() { on_open_remote_screen(); }
    Callback<> on_open_remote_screen;
public:
    Q_INVOKABLE void set_machine_sharing(const QString& node_key, bool enabled) { on_set_machine_sharing(node_key, enabled); }
    Callback<QString, bool> on_set_machine_sharing;
public:
    Q_INVOKABLE void set_sharing(bool enabled) { on_set_sharing(enabled); }
    Callback<bool> on_set_sharing;
public:
    Q_INVOKABLE void share_settings_edited(const QString& share_name, const QString& password) { on_share_settings_edited(share_name, password); }
    Callback<QString, QString> on_share_settings_edited;
public:
    Q_INVOKABLE void show_about() { on_show_about(); }
    Callback<> on_show_about;
public:
    Q_INVOKABLE void show_close_dialog() { on_show_close_dialog(); }
    Callback<> on_show_close_dialog;
public:
    Q_INVOKABLE void set_input_device_shared(const QString& owner_device_id, const QString& input_device_id, bool shared) { on_set_input_device_shared(owner_device_id, input_device_id, shared); }
    Callback<QString, QString, bool> on_set_input_device_shared;
public:
    Q_INVOKABLE void toggle_sharing() { on_toggle_sharing(); }
    Callback<> on_toggle_sharing;

public:
    // The title-bar close request; the window stays open whatever the handler does.
    Q_INVOKABLE void main_window_close_requested() { on_main_window_close_requested(); }
    Callback<> on_main_window_close_requested;
};

}  // namespace korvane::glent_app
