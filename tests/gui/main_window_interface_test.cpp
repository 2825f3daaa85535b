// The main window's declared interface as its meta-object shows it to the markup: every property
// with its type and declared default, setters that notify only on a change, and the callbacks, each
// reaching its one handler with its arguments.
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>

#include <set>

#include "glent_app/main_window.hpp"

namespace korvane {
namespace {

using glent_app::MainWindow;

struct Declared {
    const char* name;
    const char* type;
    const char* initial;  // as text: a string itself, "false", or the number
};

const Declared kDeclared[] = {
    {"file_menu_text", "QString", "File"},
    {"recent_menu_text", "QString", "Recent"},
    {"sharing_menu_text", "QString", "Sharing"},
    {"machines_menu_text", "QString", "Machines"},
    {"help_menu_text", "QString", "Help"},
    {"check_updates_text", "QString", "Check for updates"},
    {"update_required_text", "QString", "Update required"},
    {"update_available_text", "QString", "Update available"},
    {"open_update_text", "QString", "Open update"},
    {"close_text", "QString", "Close"},
    {"shared_input_text", "QString", "Shared Input"},
    {"auto_discover_text", "QString", "Auto-discover same-name shares"},
    {"running_text", "QString", "Running"},
    {"peers_text", "QString", "Peers"},
    {"current_badge_text", "QString", "Current"},
    {"source_badge_text", "QString", "Source"},
    {"local_text", "QString", "Local"},
    {"optional_text", "QString", "Optional"},
    {"minimize_text", "QString", "Minimize"},
    {"show_window_text", "QString", "Show Window"},
    {"quit_text", "QString", "Quit"},
    {"this_device_text", "QString", "This Device"},
    {"manual_connect_text", "QString", "Manual Connect"},
    {"connect_text", "QString", "Connect"},
    {"cancel_text", "QString", "Cancel"},
    {"settings_text", "QString", "Settings"},
    {"run_at_login_text", "QString", "Run Korvane at login"},
    {"language_text", "QString", "Language"},
    {"share_name_text", "QString", "Share name"},
    {"password_text", "QString", "Password"},
    {"save_settings_text", "QString", "Save Settings"},
    {"transfer_label_text", "QString", "Transfer"},
    {"recent_connections_text", "QString", "Recent Connections"},
    {"restore_text", "QString", "Restore"},
    {"screen_layout_text", "QString", "Screen Layout"},
    {"compact_text", "QString", "Compact"},
    {"stop_text", "QString", "Stop"},
    {"share_text", "QString", "Share"},
    {"remove_text", "QString", "Remove"},
    {"input_devices_text", "QString", "Input Devices"},
    {"no_input_devices_text", "QString", "No input devices"},
    {"online_text", "QString", "Online"},
    {"offline_text", "QString", "Offline"},
    {"shared_text", "QString", "Shared"},
    {"not_shared_text", "QString", "Not shared"},
    {"input_sharing_setting_text", "QString", "Input sharing setting"},
    {"current_state_text", "QString", "Current state"},
    {"start_sharing_text", "QString", "Start sharing"},
    {"stop_sharing_text", "QString", "Stop sharing"},
    {"no_machines_text", "QString", "No machines"},
    {"keyboards_text", "QString", "Keyboards"},
    {"mice_text", "QString", "Mice"},
    {"about_text", "QString", "About"},
    {"website_text", "QString", ""},
    {"tagline_text", "QString", "Share keyboard, mouse, clipboard, and files across devices."},
    {"contact_label_text", "QString", "Contact:"},
    {"email_label_text", "QString", "Email"},
    {"credit_text", "QString", "The interface is built with Qt."},
    {"ok_text", "QString", "OK"},
    {"accessibility_text", "QString", "Accessibility"},
    {"input_monitoring_text", "QString", "Input Monitoring"},
    {"repair_permissions_text", "QString", "Repair Permissions"},
    {"firewall_settings_text", "QString", "Firewall Settings"},
    {"close_dialog_title_text", "QString", "Close Korvane"},
    {"close_dialog_message_text", "QString", "Minimize Korvane to the tray, or quit it completely?"},
    {"window_title", "QString", "Korvane"},
    {"dpi_text", "QString", "DPI"},
    {"share_screen_text", "QString", ""},
    {"stop_screen_session_text", "QString", ""},
    {"open_remote_screen_text", "QString", ""},
    {"font_family", "QString", ""},
    {"contact_email_text", "QString", "support@korvane.example"},
    {"credit_link_text", "QString", "https://www.qt.io/"},
    {"version_text", "QString", ""},
    {"status_text", "QString", "Starting..."},
    {"sharing_button_text", "QString", "Share Input"},
    {"peer_count_text", "QString", "0 connected"},
    {"local_address_text", "QString", "127.0.0.1"},
    {"local_scale_text", "QString", ""},
    {"local_machine_text", "QString", ""},
    {"layout_summary_text", "QString", ""},
    {"transfer_text", "QString", ""},
    {"permission_text", "QString", ""},
    {"update_version", "QString", ""},
    {"update_url", "QString", ""},
    {"update_notes_text", "QString", ""},
    {"manual_connect_address", "QString", ""},
    {"drag_node_key", "QString", ""},
    {"selected_machine_key", "QString", ""},
    {"selected_machine_name", "QString", ""},
    {"selected_machine_address", "QString", ""},
    {"selected_machine_device_id", "QString", ""},
    {"selected_machine_status_text", "QString", ""},
    {"core_running", "bool", "false"},
    {"sharing_enabled", "bool", "false"},
    {"input_device_control_enabled", "bool", "false"},
    {"input_devices_available", "bool", "false"},
    {"screen_sessions_enabled", "bool", "false"},
    {"has_recent_connections", "bool", "false"},
    {"transfer_active", "bool", "false"},
    {"permission_panel_visible", "bool", "false"},
    {"accessibility_button_visible", "bool", "false"},
    {"input_monitoring_button_visible", "bool", "false"},
    {"repair_button_visible", "bool", "false"},
    {"firewall_button_visible", "bool", "false"},
    {"update_page_visible", "bool", "false"},
    {"update_required", "bool", "false"},
    {"update_notice_inline", "bool", "false"},
    {"update_webview_shown", "bool", "false"},
    {"about_open", "bool", "false"},
    {"settings_open", "bool", "false"},
    {"close_dialog_open", "bool", "false"},
    {"manual_connect_open", "bool", "false"},
    {"recent_connections_open", "bool", "false"},
    {"input_devices_open", "bool", "false"},
    {"file_menu_open", "bool", "false"},
    {"machines_menu_open", "bool", "false"},
    {"drag_active", "bool", "false"},
    {"selected_machine_online", "bool", "false"},
    {"selected_machine_sharing", "bool", "false"},
    {"status_badge_width", "float", "88"},
    {"sharing_button_width", "float", "96"},
    {"minimize_button_width", "float", "96"},
    {"manual_connect_button_width", "float", "84"},
    {"recent_connections_button_width", "float", "82"},
    {"accessibility_button_width", "float", "100"},
    {"input_monitoring_button_width", "float", "116"},
    {"repair_button_width", "float", "116"},
    {"firewall_button_width", "float", "112"},
    {"source_badge_width", "float", "78"},
    {"current_badge_width", "float", "72"},
    {"update_page_height", "float", "100"},
    {"permission_panel_height", "float", "92"},
    {"input_devices_anchor_x", "float", "0"},
    {"input_devices_anchor_y", "float", "0"},
    {"popup_anchor_x", "float", "0"},
    {"popup_anchor_y", "float", "0"},
    {"drag_offset_x", "float", "0"},
    {"drag_offset_y", "float", "0"},
    {"share_name", "QString", ""},
    {"share_password", "QString", ""},
    {"run_at_login", "bool", "false"},
    {"language_index", "int", "0"},
};

const char* const kCallbacks[] = {
    "set_run_at_login(bool)",
    "check_for_updates()",
    "close_popup_windows()",
    "close_update_notice_clicked()",
    "compact_screens()",
    "remove_machine(QString)",
    "menu_activated(QVariant)",
    "menu_sub_menu(QVariant)",
    "minimize_to_tray()",
    "select_language(QString)",
    "layout_pointer_pressed(float,float,float,float,int)",
    "layout_pointer_moved(float,float)",
    "layout_pointer_released()",
    "manual_connect_requested(QString)",
    "fix_accessibility()",
    "show_input_devices()",
    "open_firewall_settings()",
    "fix_input_monitoring()",
    "show_manual_connect()",
    "open_website()",
    "show_recent_connections()",
    "open_link(QString)",
    "open_update()",
    "quit_app()",
    "repair_permissions()",
    "request_screenshot(QString)",
    "restore_machine(QString)",
    "save_share_settings(QString,QString)",
    "screen_drag_dropped(QString,float,float)",
    "screen_drag_started(QString)",
    "screen_drag_moved(QString,float,float)",
    "screen_session_toggled(bool)",
    "open_remote_screen()",
    "set_machine_sharing(QString,bool)",
    "set_sharing(bool)",
    "share_settings_edited(QString,QString)",
    "show_about()",
    "show_close_dialog()",
    "set_input_device_shared(QString,QString,bool)",
    "toggle_sharing()",
};

std::string as_text(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? "true" : "false";
    if (v.typeId() == QMetaType::Float || v.typeId() == QMetaType::Double) {
        return QString::number(v.toDouble()).toStdString();
    }
    return v.toString().toStdString();
}

TEST(MainWindowInterface, PropertiesHaveTheirDeclaredNamesTypesAndDefaults) {
    MainWindow w;
    const QMetaObject* meta = w.metaObject();
    std::set<std::string> seen;
    for (const auto& d : kDeclared) {
        int i = meta->indexOfProperty(d.name);
        ASSERT_GE(i, 0) << d.name;
        QMetaProperty p = meta->property(i);
        EXPECT_STREQ(p.typeName(), d.type) << d.name;
        EXPECT_TRUE(p.isWritable()) << d.name;
        EXPECT_TRUE(p.hasNotifySignal()) << d.name;
        EXPECT_EQ(as_text(p.read(&w)), d.initial) << d.name;
        seen.insert(d.name);
    }
    EXPECT_EQ(seen.size(), 65u + 28u + 27u + 19u + 4u);
    // The rest are the models, read-only for the markup.
    std::set<std::string> others;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        std::string name = meta->property(i).name();
        if (!seen.count(name)) others.insert(name);
    }
    EXPECT_EQ(others, (std::set<std::string>{"screen_cards_model", "input_devices_model", "recent_connections_model",
                                             "language_model", "menu_bar_entries", "update_notes_styled"}));
    EXPECT_EQ(w.screen_cards_model()->rowCount(), 0);
    EXPECT_TRUE(w.language_model().isEmpty());
}

TEST(MainWindowInterface, SettersNotifyOnlyOnAChange) {
    MainWindow w;
    QSignalSpy text(&w, &MainWindow::status_textChanged);
    QSignalSpy flag(&w, &MainWindow::core_runningChanged);
    QSignalSpy length(&w, &MainWindow::status_badge_widthChanged);
    w.set_status_text("Starting...");
    w.set_core_running(false);
    w.set_status_badge_width(88);
    EXPECT_EQ(text.count() + flag.count() + length.count(), 0);
    w.set_status_text("Running");
    w.set_status_text("Running");
    w.set_core_running(true);
    w.set_status_badge_width(104);
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(flag.count(), 1);
    EXPECT_EQ(length.count(), 1);
}

TEST(MainWindowInterface, TheFortyCallbacksAreInvokableUnderTheirNames) {
    MainWindow w;
    std::set<std::string> invokables;
    const QMetaObject* meta = w.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Method) invokables.insert(m.methodSignature().toStdString());
    }
    for (const char* c : kCallbacks) EXPECT_TRUE(invokables.count(c)) << c;
    EXPECT_EQ(std::size(kCallbacks), 40u);
}

// Each callback invoked as the markup invokes it reaches its handler with the arguments given.
TEST(MainWindowInterface, EveryCallbackReachesItsHandlerWithItsArguments) {
    MainWindow w;
    std::vector<std::string> got;
    auto note = [&](std::string s) { got.push_back(std::move(s)); };
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    auto f = [](float v) { return QString::number(v).toStdString(); };

    w.on_set_run_at_login.set([&](bool v) { note("set_run_at_login " + b(v)); });
    w.on_remove_machine.set([&](const QString& k) { note("remove_machine " + k.toStdString()); });
    w.on_select_language.set([&](const QString& k) { note("select_language " + k.toStdString()); });
    w.on_layout_pointer_pressed.set([&](const glent_app::LayoutPointerEvent& e) {
        note("layout_pointer_pressed " + f(e.x) + " " + f(e.y) + " " + f(e.window_x) + " " + f(e.window_y) + " " +
             std::to_string(e.button));
    });
    w.on_layout_pointer_moved.set([&](float x, float y) { note("layout_pointer_moved " + f(x) + " " + f(y)); });
    w.on_screen_drag_dropped.set([&](const glent_app::DraggedScreenEvent& e) {
        note("screen_drag_dropped " + e.node_key.toStdString() + " " + f(e.x) + " " + f(e.y));
    });
    w.on_screen_drag_moved.set([&](const glent_app::DraggedScreenEvent& e) {
        note("screen_drag_moved " + e.node_key.toStdString() + " " + f(e.x) + " " + f(e.y));
    });
    w.on_save_share_settings.set(
        [&](const QString& n, const QString& p) { note("save_share_settings " + n.toStdString() + " " + p.toStdString()); });
    w.on_share_settings_edited.set(
        [&](const QString& n, const QString& p) { note("share_settings_edited " + n.toStdString() + " " + p.toStdString()); });
    w.on_set_machine_sharing.set(
        [&](const QString& k, bool e) { note("set_machine_sharing " + k.toStdString() + " " + b(e)); });
    w.on_set_input_device_shared.set([&](const QString& o, const QString& d, bool s) {
        note("set_input_device_shared " + o.toStdString() + " " + d.toStdString() + " " + b(s));
    });
    w.on_set_sharing.set([&](bool e) { note("set_sharing " + b(e)); });
    w.on_screen_session_toggled.set([&](bool e) { note("screen_session_toggled " + b(e)); });
    w.on_menu_activated.set([&](const QVariant& e) { note("menu_activated " + e.toString().toStdString()); });
    w.set_menu_sub_menu_handler([&](const QVariant& e) { return QVariant(e.toString() + "/children"); });
    w.on_manual_connect_requested.set([&](const QString& a) { note("manual_connect_requested " + a.toStdString()); });
    w.on_open_link.set([&](const QString& a) { note("open_link " + a.toStdString()); });
    w.on_request_screenshot.set([&](const QString& a) { note("request_screenshot " + a.toStdString()); });
    w.on_restore_machine.set([&](const QString& a) { note("restore_machine " + a.toStdString()); });
    w.on_screen_drag_started.set([&](const QString& a) { note("screen_drag_started " + a.toStdString()); });
    const std::vector<std::pair<glent_app::Callback<>*, std::string>> plain = {
        {&w.on_check_for_updates, "check_for_updates"},       {&w.on_close_popup_windows, "close_popup_windows"},
        {&w.on_close_update_notice_clicked, "close_update_notice_clicked"},
        {&w.on_compact_screens, "compact_screens"},           {&w.on_minimize_to_tray, "minimize_to_tray"},
        {&w.on_layout_pointer_released, "layout_pointer_released"},
        {&w.on_fix_accessibility, "fix_accessibility"},       {&w.on_show_input_devices, "show_input_devices"},
        {&w.on_open_firewall_settings, "open_firewall_settings"},
        {&w.on_fix_input_monitoring, "fix_input_monitoring"}, {&w.on_show_manual_connect, "show_manual_connect"},
        {&w.on_open_website, "open_website"},                 {&w.on_show_recent_connections, "show_recent_connections"},
        {&w.on_open_update, "open_update"},                   {&w.on_quit_app, "quit_app"},
        {&w.on_repair_permissions, "repair_permissions"},     {&w.on_open_remote_screen, "open_remote_screen"},
        {&w.on_show_about, "show_about"},                     {&w.on_show_close_dialog, "show_close_dialog"},
        {&w.on_toggle_sharing, "toggle_sharing"},
    };
    for (auto& [cb, name] : plain) cb->set([&, n = name] { note(n); });

    std::vector<std::string> expected;
    auto call = [&](const char* name, std::initializer_list<QVariant> args, std::string result) {
        QVariantList list(args);
        QGenericArgument a[5];
        for (qsizetype i = 0; i < list.size(); ++i) a[i] = QGenericArgument(list[i].typeName(), list[i].constData());
        EXPECT_TRUE(QMetaObject::invokeMethod(&w, name, Qt::DirectConnection, a[0], a[1], a[2], a[3], a[4])) << name;
        expected.push_back(std::move(result));
    };
    call("set_run_at_login", {true}, "set_run_at_login true");
    call("remove_machine", {QString("device:a")}, "remove_machine device:a");
    call("select_language", {QString("Deutsch")}, "select_language Deutsch");
    call("layout_pointer_pressed", {1.5f, 2.5f, 370.0f, 30.0f, 2}, "layout_pointer_pressed 1.5 2.5 370 30 2");
    call("layout_pointer_moved", {3.0f, 4.0f}, "layout_pointer_moved 3 4");
    call("screen_drag_dropped", {QString("local"), 10.0f, -5.0f}, "screen_drag_dropped local 10 -5");
    call("screen_drag_moved", {QString("local"), 1.0f, 0.0f}, "screen_drag_moved local 1 0");
    call("save_share_settings", {QString("office"), QString("pw")}, "save_share_settings office pw");
    call("share_settings_edited", {QString("of"), QString("")}, "share_settings_edited of ");
    call("set_machine_sharing", {QString("addr:10.0.0.2:19877"), false}, "set_machine_sharing addr:10.0.0.2:19877 false");
    call("set_input_device_shared", {QString("m1"), QString("kbd"), true}, "set_input_device_shared m1 kbd true");
    call("set_sharing", {false}, "set_sharing false");
    call("screen_session_toggled", {true}, "screen_session_toggled true");
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "menu_activated", Qt::DirectConnection, Q_ARG(QVariant, QString("File"))));
    expected.push_back("menu_activated File");
    call("manual_connect_requested", {QString("10.0.0.9")}, "manual_connect_requested 10.0.0.9");
    call("open_link", {QString("https://a")}, "open_link https://a");
    call("request_screenshot", {QString("local")}, "request_screenshot local");
    call("restore_machine", {QString("device:b")}, "restore_machine device:b");
    call("screen_drag_started", {QString("device:c")}, "screen_drag_started device:c");
    for (auto& [cb, name] : plain) call(name.c_str(), {}, name);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(expected.size() + 1, 40u) << "menu_sub_menu is the one left";
    EXPECT_EQ(w.menu_sub_menu(QString("Help")).toString(), "Help/children");
}

TEST(MainWindowInterface, ANewHandlerReplacesTheOldAndNoHandlerDoesNothing) {
    MainWindow w;
    w.toggle_sharing();
    EXPECT_FALSE(w.menu_sub_menu(QString("x")).isValid());
    int first = 0, second = 0;
    w.on_toggle_sharing.set([&] { ++first; });
    w.toggle_sharing();
    w.on_toggle_sharing.set([&] { ++second; });
    w.toggle_sharing();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // A handler that replaces itself while it runs finishes as it started.
    int runs = 0;
    w.on_quit_app.set([&] {
        ++runs;
        w.on_quit_app.set(nullptr);
        ++runs;
    });
    w.quit_app();
    w.quit_app();
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace korvane
