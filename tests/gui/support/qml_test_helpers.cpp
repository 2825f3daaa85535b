#include "qml_test_helpers.hpp"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

#include <vector>

namespace korvane::test {

namespace {

using glent_app::DraggedScreenEvent;
using glent_app::LayoutPointerEvent;

QVariant to_variant(const QString& v) { return v; }
QVariant to_variant(bool v) { return v; }
QVariant to_variant(float v) { return static_cast<double>(v); }
QVariant to_variant(const QVariant& v) { return v; }
QVariant to_variant(const LayoutPointerEvent& e) {
    return QVariantMap{{"x", double(e.x)},
                       {"y", double(e.y)},
                       {"window_x", double(e.window_x)},
                       {"window_y", double(e.window_y)},
                       {"button", e.button}};
}
QVariant to_variant(const DraggedScreenEvent& e) {
    return QVariantMap{{"node_key", e.node_key}, {"x", double(e.x)}, {"y", double(e.y)}};
}

}  // namespace

template <class... A>
void CallbackRecorder::hook(glent_app::Callback<A...>& callback, const char* name) {
    callback.set([this, name](const A&... args) { record(QString::fromLatin1(name), QVariantList{to_variant(args)...}); });
}

void CallbackRecorder::set_target(glent_app::MainWindow* w) {
    if (target_ == w) return;
    target_ = w;
    if (w) {
        hook(w->on_set_run_at_login, "set_run_at_login");
        hook(w->on_check_for_updates, "check_for_updates");
        hook(w->on_close_popup_windows, "close_popup_windows");
        hook(w->on_close_update_notice_clicked, "close_update_notice_clicked");
        hook(w->on_compact_screens, "compact_screens");
        hook(w->on_remove_machine, "remove_machine");
        hook(w->on_menu_activated, "menu_activated");
        hook(w->on_minimize_to_tray, "minimize_to_tray");
        hook(w->on_select_language, "select_language");
        hook(w->on_layout_pointer_pressed, "layout_pointer_pressed");
        hook(w->on_layout_pointer_moved, "layout_pointer_moved");
        hook(w->on_layout_pointer_released, "layout_pointer_released");
        hook(w->on_manual_connect_requested, "manual_connect_requested");
        hook(w->on_fix_accessibility, "fix_accessibility");
        hook(w->on_show_input_devices, "show_input_devices");
        hook(w->on_open_firewall_settings, "open_firewall_settings");
        hook(w->on_fix_input_monitoring, "fix_input_monitoring");
        hook(w->on_show_manual_connect, "show_manual_connect");
        hook(w->on_open_website, "open_website");
        hook(w->on_show_recent_connections, "show_recent_connections");
        hook(w->on_open_link, "open_link");
        hook(w->on_open_update, "open_update");
        hook(w->on_quit_app, "quit_app");
        hook(w->on_repair_permissions, "repair_permissions");
        hook(w->on_request_screenshot, "request_screenshot");
        hook(w->on_restore_machine, "restore_machine");
        hook(w->on_save_share_settings, "save_share_settings");
        hook(w->on_screen_drag_dropped, "screen_drag_dropped");
        hook(w->on_screen_drag_started, "screen_drag_started");
        hook(w->on_screen_drag_moved, "screen_drag_moved");
        hook(w->on_screen_session_toggled, "screen_session_toggled");
        hook(w->on_open_remote_screen, "open_remote_screen");
        hook(w->on_set_machine_sharing, "set_machine_sharing");
        hook(w->on_set_sharing, "set_sharing");
        hook(w->on_share_settings_edited, "share_settings_edited");
        hook(w->on_show_about, "show_about");
        hook(w->on_show_close_dialog, "show_close_dialog");
        hook(w->on_set_input_device_shared, "set_input_device_shared");
        hook(w->on_toggle_sharing, "toggle_sharing");
        hook(w->on_main_window_close_requested, "main_window_close_requested");
    }
    Q_EMIT targetChanged();
}

void CallbackRecorder::set_input_devices(glent_app::InputDevicesWindowState* w) {
    if (input_devices_ == w) return;
    input_devices_ = w;
    if (w) {
        hook(w->on_input_devices_close, "input_devices_close");
        hook(w->on_input_devices_remove, "input_devices_remove");
        hook(w->on_input_devices_screenshot, "input_devices_screenshot");
        hook(w->on_input_devices_set_machine_sharing, "input_devices_set_machine_sharing");
        hook(w->on_input_devices_set_device_shared, "input_devices_set_device_shared");
    }
    Q_EMIT targetChanged();
}

QStringList CallbackRecorder::names() const {
    QStringList out;
    for (const auto& e : log_) out << e.toMap().value("name").toString();
    return out;
}

void CallbackRecorder::clear() {
    log_.clear();
    Q_EMIT logChanged();
}

void CallbackRecorder::record(const QString& name, const QVariantList& args) {
    QVariantMap state;
    QObject* watched = target_ ? static_cast<QObject*>(target_) : input_devices_.data();
    if (watched) {
        for (const auto& p : watch_) state.insert(p, watched->property(p.toLatin1().constData()));
    }
    log_.append(QVariantMap{{"name", name}, {"args", args}, {"state", state}});
    Q_EMIT logChanged();
    Q_EMIT called(name, args);
}

void TestPlatform::set_dark_palette(bool dark) {
    QPalette p;
    if (dark) {
        p.setColor(QPalette::Window, QColor("#202020"));
        p.setColor(QPalette::WindowText, QColor("#ffffff"));
        p.setColor(QPalette::Base, QColor("#2b2b2b"));
        p.setColor(QPalette::Text, QColor("#ffffff"));
        p.setColor(QPalette::Button, QColor("#2d2d2d"));
        p.setColor(QPalette::ButtonText, QColor("#ffffff"));
        p.setColor(QPalette::Mid, QColor("#5a5a5a"));
    }
    QGuiApplication::setPalette(p);
}

namespace {

glent_app::InputDeviceRowData device_row(const QVariantMap& m) {
    glent_app::InputDeviceRowData d;
    d.device_id = m.value("device_id").toString();
    d.kind_label = m.value("kind_label").toString();
    d.device_name = m.value("device_name").toString();
    d.machine_label = m.value("machine_label").toString();
    d.machine_id = m.value("machine_id").toString();
    d.shared = m.value("shared").toBool();
    return d;
}

std::vector<glent_app::InputDeviceRowData> device_rows(const QVariant& list) {
    std::vector<glent_app::InputDeviceRowData> out;
    for (const auto& v : list.toList()) out.push_back(device_row(v.toMap()));
    return out;
}

}  // namespace

void TestRows::set_screen_cards(glent_app::MainWindow* window, const QVariantList& rows) {
    std::vector<glent_app::ScreenCardData> cards;
    for (const auto& v : rows) {
        const auto m = v.toMap();
        glent_app::ScreenCardData c;
        c.keyboards = device_rows(m.value("keyboards"));
        c.mice = device_rows(m.value("mice"));
        c.address = m.value("address").toString();
        c.key = m.value("key").toString();
        c.name = m.value("name").toString();
        c.device_id = m.value("device_id").toString();
        c.position_text = m.value("position_text").toString();
        c.size_text = m.value("size_text").toString();
        c.state_text = m.value("state_text").toString();
        c.height = m.value("height").toFloat();
        c.width = m.value("width").toFloat();
        c.x = m.value("x").toFloat();
        c.y = m.value("y").toFloat();
        c.removable = m.value("removable").toBool();
        c.is_source = m.value("is_source").toBool();
        c.is_current = m.value("is_current").toBool();
        c.enabled = m.value("enabled").toBool();
        c.online = m.value("online").toBool();
        cards.push_back(std::move(c));
    }
    window->screen_cards_model()->set_rows(std::move(cards));
}

void TestRows::set_input_devices(glent_app::MainWindow* window, const QVariantList& rows) {
    window->input_devices_model()->set_rows(device_rows(QVariant(rows)));
}

void TestRows::fill_input_devices_window(glent_app::MainWindow* window, glent_app::InputDevicesWindowState* devices) {
    (void)glent_app::fill_input_devices_window(*window, *devices);
}

void TestRows::set_recent_connections(glent_app::MainWindow* window, const QVariantList& rows) {
    std::vector<glent_app::RecentConnectionRowData> out;
    for (const auto& v : rows) {
        const auto m = v.toMap();
        out.push_back({m.value("node_key").toString(), m.value("name").toString(), m.value("detail").toString()});
    }
    window->recent_connections_model()->set_rows(std::move(out));
}

template <class... A>
void WindowCallbackRecorder::hook(glent_app::Callback<A...>& callback, const char* name) {
    callback.set([this, name](const A&... args) {
        log_.append(QVariantMap{{"name", QString::fromLatin1(name)}, {"args", QVariantList{to_variant(args)...}}});
        Q_EMIT logChanged();
    });
}

void WindowCallbackRecorder::set_target(QObject* target) {
    if (target_ == target) return;
    target_ = target;
    if (auto* about = qobject_cast<glent_app::AboutWindowState*>(target)) {
        hook(about->on_about_close, "about_close");
        hook(about->on_about_open_email, "about_open_email");
        hook(about->on_about_open_website, "about_open_website");
        hook(about->on_about_open_toolkit_site, "about_open_toolkit_site");
    }
    if (auto* recent = qobject_cast<glent_app::RecentConnectionsWindowState*>(target)) {
        hook(recent->on_recent_connections_close, "recent_connections_close");
        hook(recent->on_recent_connections_restore, "recent_connections_restore");
    }
    if (auto* settings = qobject_cast<glent_app::SettingsDialogState*>(target)) {
        hook(settings->on_settings_save, "settings_save");
        hook(settings->on_settings_cancel, "settings_cancel");
    }
    if (auto* manual = qobject_cast<glent_app::ManualConnectDialogState*>(target)) {
        hook(manual->on_manual_connect_connect, "manual_connect_connect");
        hook(manual->on_manual_connect_close, "manual_connect_close");
    }
    if (auto* close = qobject_cast<glent_app::CloseConfirmDialogState*>(target)) {
        hook(close->on_close_dialog_minimize, "close_dialog_minimize");
        hook(close->on_close_dialog_quit, "close_dialog_quit");
        hook(close->on_close_dialog_cancel, "close_dialog_cancel");
    }
    Q_EMIT targetChanged();
}

void WindowCallbackRecorder::clear() {
    log_.clear();
    Q_EMIT logChanged();
}

void register_qml_test_helpers() {
    qmlRegisterType<WindowCallbackRecorder>("KorvaneTest", 1, 0, "WindowCallbackRecorder");
    qmlRegisterType<CallbackRecorder>("KorvaneTest", 1, 0, "CallbackRecorder");
    qmlRegisterSingletonType<TestPlatform>("KorvaneTest", 1, 0, "TestPlatform",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new TestPlatform; });
    qmlRegisterSingletonType<TestRows>("KorvaneTest", 1, 0, "TestRows",
                                       [](QQmlEngine*, QJSEngine*) -> QObject* { return new TestRows; });
}

}  // namespace korvane::test
