// The panels that the main window declares and never creates: driven through what a user and the
// application do with the real window, none of them appears, takes room or fires; made on their own,
// each is saved as a screenshot for a person to check the declared look, and the dashboard page is
// read as assistive technology would.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>
#include <QtTest/qtestaccessible.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ui_language.hpp"
#include "glent_app/application.hpp"
#include "glent_app/language.hpp"
#include "glent_app/list_models.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/status_view.hpp"
#include "gui_support.hpp"
#include "main_window_fixture.hpp"

namespace korvane {
namespace {

using glent_app::MainWindow;

const char* const kNeverShownLoaders[] = {"dashboardPageLoader",      "titleMenuStripLoader",
                                          "minimizeQuitBarLoader",    "screenDetailsPanelLoader",
                                          "updateNoticeBannerLoader", "secondUpdateNoticeBannerLoader"};
// Every component of the dashboard page is named Dashboard...
const char* const kNeverShownTypes[] = {"Dashboard",          "TitleMenuStrip",          "MinimizeQuitBar",
                                        "ScreenDetailsPanel", "ScreenDetailsMachineRow", "ScreenDetailsDeviceList",
                                        "ScreenDetailsDeviceRow", "UpdateNoticeBanner",  "MenuStripItem"};

void fill_sample_rows(MainWindow& state) {
    std::vector<glent_app::ScreenCardData> cards(3);
    const char* names[] = {"", "Studio", "Laptop"};
    for (int i = 0; i < 3; ++i) {
        auto& c = cards[std::size_t(i)];
        c.key = QStringLiteral("10.0.0.%1:19877").arg(i + 1);
        c.name = QString::fromUtf8(names[i]);
        c.address = c.key;
        c.device_id = QStringLiteral("dev-%1").arg(i);
        c.state_text = i == 2 ? "Offline" : "Connected";
        c.enabled = i == 1;
        c.online = i != 2;
    }
    state.screen_cards_model()->set_rows(cards);
    std::vector<glent_app::InputDeviceRowData> devices;
    for (int i = 0; i < 3; ++i) {
        for (const char* kind : {"keyboard", "mouse"}) {
            glent_app::InputDeviceRowData d;
            d.machine_id = QStringLiteral("dev-%1").arg(i);
            d.device_id = d.machine_id + "-" + kind;
            d.device_name = QStringLiteral("Machine %1 %2").arg(i).arg(kind);
            d.shared = std::string(kind) == "keyboard";
            devices.push_back(d);
        }
    }
    state.input_devices_model()->set_rows(devices);
}

// Everything the dashboard page would show at once: blocks on its canvas, every optional part.
void fill_dashboard_sample(MainWindow& state, bool permission_notice) {
    std::vector<glent_app::ScreenCardData> cards = state.screen_cards_model()->rows();
    const float rects[][4] = {{20, 30, 230, 130}, {270, 30, 230, 130}, {20, 180, 230, 130}};
    const char* sizes[] = {"1920 x 1080", "2560 x 1440", "1366 x 768"};
    for (std::size_t i = 0; i < cards.size() && i < 3; ++i) {
        cards[i].x = rects[i][0];
        cards[i].y = rects[i][1];
        cards[i].width = rects[i][2];
        cards[i].height = rects[i][3];
        cards[i].size_text = QString::fromLatin1(sizes[i]);
        cards[i].removable = i != 0;
    }
    if (!cards.empty()) {
        cards[0].name = "Desk";
        cards[0].key = "local";
        cards[0].state_text = "online / shared";
        cards[0].enabled = true;
    }
    state.screen_cards_model()->set_rows(cards);
    std::vector<glent_app::InputDeviceRowData> devices = state.input_devices_model()->rows();
    for (auto& d : devices) {
        d.machine_label = d.machine_id == "dev-0" ? "Desk" : d.machine_id == "dev-1" ? "Studio" : "Laptop";
        d.kind_label = d.device_id.endsWith("mouse") ? "Mouse" : "Keyboard";
    }
    state.input_devices_model()->set_rows(devices);
    state.set_input_devices_available(true);
    state.recent_connections_model()->set_rows(
        {{"10.0.0.7:19877", "Old laptop", "detail"}, {"10.0.0.8:19877", "Meeting room", "detail"}});
    state.set_has_recent_connections(true);
    state.set_transfer_label_text("Transfer");
    state.set_transfer_text("report.pdf  12.4 of 30.0 MB");
    state.set_transfer_active(true);
    state.set_permission_text("The firewall rules for Korvane are missing: other machines cannot reach this one.");
    state.set_repair_button_visible(true);
    state.set_firewall_button_visible(true);
    state.set_permission_panel_visible(permission_notice);
    state.set_status_text("Sharing with 2 machines");
    state.set_sharing_enabled(true);
    state.set_sharing_button_text("Stop Sharing");
    state.set_local_machine_text("Desk\n10.0.0.1\n1920 x 1080 at 100%");
    state.set_manual_connect_address("10.0.0.9");
    state.set_share_name("office");
    state.set_share_password("secret");
    state.set_language_model({"English", "Simplified Chinese", "Traditional Chinese", "Japanese", "French", "German"});
    glent_app::fit_button_widths(state);
}

struct NeverShownInTheWindow : test::MainWindowFixture {
    // The callbacks that only the never-shown panels would fire.
    std::vector<std::string> fired;

    void SetUp() override {
        test::MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        auto record = [this](const char* name) { return [this, name](auto&&...) { fired.push_back(name); }; };
        state.on_open_update.set(record("open_update"));
        state.on_set_machine_sharing.set(record("set_machine_sharing"));
        state.on_set_input_device_shared.set(record("set_input_device_shared"));
        state.on_quit_app.set(record("quit_app"));
        state.on_toggle_sharing.set(record("toggle_sharing"));
        state.on_show_recent_connections.set(record("show_recent_connections"));
        state.on_minimize_to_tray.set(record("minimize_to_tray"));
        state.on_manual_connect_requested.set(record("manual_connect_requested"));
        state.on_select_language.set(record("select_language"));
        state.on_save_share_settings.set(record("save_share_settings"));
        state.on_share_settings_edited.set(record("share_settings_edited"));
        state.on_compact_screens.set(record("compact_screens"));
        state.on_remove_machine.set(record("remove_machine"));
        state.on_restore_machine.set(record("restore_machine"));
        state.on_screen_drag_moved.set(record("screen_drag_moved"));
        state.on_screen_drag_dropped.set(record("screen_drag_dropped"));
        state.on_fix_accessibility.set(record("fix_accessibility"));
        state.on_fix_input_monitoring.set(record("fix_input_monitoring"));
        state.on_repair_permissions.set(record("repair_permissions"));
        state.on_open_firewall_settings.set(record("open_firewall_settings"));
    }

    QQuickItem* part(const char* name) const { return window->findChild<QQuickItem*>(name); }
    int menu_bar_height() const { return qRound(part("menuBarLoader")->height()); }

    void resize_to(int width, int content_height) {
        window->resize(width, content_height + menu_bar_height());
        QTRY_COMPARE(window->property("content_height").toDouble(), double(content_height));
        QTRY_COMPARE(window->property("window_width").toDouble(), double(width));
    }

    // A point of the content row in window coordinates.
    QPoint at(int x, int y) const { return {x, y + menu_bar_height()}; }

    // The pointer sweeps over where the title strip, the File list, the details panel and the banners
    // would lie.
    void sweep() {
        const int w = qRound(window->property("window_width").toDouble());
        for (int x = 2; x < 440; x += 20) QTest::mouseMove(window.get(), at(x, 17));
        for (int y = 40; y < 130; y += 15) QTest::mouseMove(window.get(), at(352 + 100, y));
        for (int y = 80; y < 560; y += 22) QTest::mouseMove(window.get(), at(352 + 100, y));
        for (int x = 360; x < w - 10; x += 40) QTest::mouseMove(window.get(), at(x, 300));
        QTest::mouseMove(window.get(), at(346, 300));
        // The dashboard's header buttons, its left card's fields and buttons and its right card.
        for (int x = w - 420; x < w - 28; x += 30) QTest::mouseMove(window.get(), at(x, 55));
        for (int y = 130; y < 640; y += 24) QTest::mouseMove(window.get(), at(160, y));
        for (int y = 180; y < 640; y += 40) QTest::mouseMove(window.get(), at(w - 300, y));
    }

    void expect_none(const std::string& when) {
        for (const char* l : kNeverShownLoaders) {
            QQuickItem* loader = part(l);
            ASSERT_NE(loader, nullptr) << l;
            EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr) << l << " " << when;
        }
        for (const std::string& t : test::class_names_in_tree(window.get())) {
            for (const char* never : kNeverShownTypes) EXPECT_NE(t.rfind(never, 0), 0u) << t << " " << when;
        }
        // Only the strip would open these two menus.
        EXPECT_FALSE(state.file_menu_open()) << when;
        EXPECT_FALSE(state.machines_menu_open()) << when;
    }
};

TEST_F(NeverShownInTheWindow, NoneAppearsThroughUpdatesPopupsSharingLanguagesAndSizes) {
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    fill_sample_rows(state);
    state.set_input_device_control_enabled(true);
    state.set_input_devices_available(true);
    for (auto [w, c] : {std::pair{882, 648}, std::pair{1200, 800}, std::pair{1500, 1000}}) {
        resize_to(w, c);
        for (std::uint32_t l = 0; l < 6; ++l) {
            glent_app::apply_language_texts(state, static_cast<config::UiLanguage>(l));
            const std::string when = std::to_string(w) + "x" + std::to_string(c) + " language " + std::to_string(l);

            // An update notice from the update code, in each of its forms.
            state.set_update_version("9.9.9");
            state.set_update_notes_text("Faster transfers.");
            state.set_update_url("https://example.invalid/release");
            state.set_update_required(true);
            for (auto [inline_notice, page] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
                state.set_update_notice_inline(inline_notice);
                state.set_update_page_visible(page);
                QCoreApplication::processEvents();
                sweep();
                expect_none(when + " update notice");
            }
            state.set_update_notice_inline(false);
            state.set_update_page_visible(false);
            state.set_update_required(false);

            // The recent-connections popup open while the pointer crosses the top of the main page
            // switches no menu.
            state.set_recent_connections_open(true);
            QCoreApplication::processEvents();
            sweep();
            expect_none(when + " recent connections open");
            EXPECT_TRUE(state.recent_connections_open()) << when;
            state.set_recent_connections_open(false);
            state.set_input_devices_open(true);
            sweep();
            expect_none(when + " input devices open");
            state.set_input_devices_open(false);

            // Every flag and value that the dashboard's parts would follow.
            state.set_transfer_active(true);
            state.set_transfer_text("report.pdf 40%");
            state.set_has_recent_connections(true);
            state.recent_connections_model()->set_rows({{"10.0.0.9:19877", "Old machine", "detail"}});
            state.set_permission_text("The firewall rules are missing.");
            state.set_permission_panel_visible(true);
            state.set_repair_button_visible(true);
            state.set_firewall_button_visible(true);
            state.set_manual_connect_address("10.0.0.9");
            state.set_share_name("office");
            QCoreApplication::processEvents();
            sweep();
            expect_none(when + " dashboard flags on");
            state.set_permission_panel_visible(false);
            state.set_transfer_active(false);
            state.set_has_recent_connections(false);

            for (bool sharing : {true, false}) {
                state.set_sharing_enabled(sharing);
                state.set_core_running(sharing);
                state.set_selected_machine_key("10.0.0.2:19877");
                state.set_selected_machine_device_id("dev-1");
                state.set_selected_machine_sharing(sharing);
                QCoreApplication::processEvents();
                sweep();
                expect_none(when + (sharing ? " sharing" : " not sharing"));
            }
        }
    }
    EXPECT_EQ(fired, std::vector<std::string>{});
}

// They take no room: a press where the strip's Recent title would be reaches the press catcher, which
// closes the popups; nothing of the strip fires.
TEST_F(NeverShownInTheWindow, APressWhereTheStripWouldBeReachesThePressCatcher) {
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    resize_to(882, 648);
    int closes = 0;
    state.on_close_popup_windows.set([&] { ++closes; });
    for (const QPoint p : {at(100, 17), at(20, 17), at(300, 17)}) {
        state.set_recent_connections_open(true);
        state.set_input_devices_open(true);
        QCoreApplication::processEvents();
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, p);
        EXPECT_FALSE(state.recent_connections_open());
        EXPECT_FALSE(state.input_devices_open());
    }
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(fired, std::vector<std::string>{});
    expect_none("after the presses");
}

// A window of `width` x `height` holding `panel` alone, against a stand-in for the main window with
// the state object and the window's lengths, marked as never shown; null (with the error reported)
// when the markup does not load.
std::unique_ptr<QObject> make_panel_scene(QQmlEngine& engine, MainWindow& state, const char* panel, int width,
                                          int height, int window_width, int content_height) {
    QQmlComponent component(&engine);
    const QString qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Universal
import Korvane
ApplicationWindow {
    id: scene
    required property MainWindowState app
    width: %2; height: %3
    color: "#d0d6de"
    QtObject {
        id: stand_in
        property MainWindowState app: scene.app
        property real window_width: %4
        property real content_height: %5
        readonly property real canvas_width: window_width - 364
        property real canvas_height: 624
    }
    %1 { main_window: stand_in }
    Label {
        anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 4
        text: "never shown: declared only"; color: "#b91c1c"; font.pixelSize: 11
    }
})")
                            .arg(QString::fromLatin1(panel))
                            .arg(width)
                            .arg(height)
                            .arg(window_width)
                            .arg(content_height);
    component.setData(qml.toUtf8(), QUrl("qrc:/never-shown-scene.qml"));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{"app", QVariant::fromValue(static_cast<QObject*>(&state))}}));
    EXPECT_NE(made, nullptr) << panel << ": " << component.errorString().toStdString();
    return made;
}

// Each panel made on its own, against the state object with sample values, saved for a person to look
// at. The names start with "never-shown": the running program never draws any of these.
TEST(NeverShownPanelScreenshots, EachPanelOnItsOwn) {
    QQmlEngine engine;
    glent_app::prepare_qml_engine(engine);
    MainWindow state;
    fill_sample_rows(state);
    state.set_update_notes_text("Faster transfers, a clearer screen layout and fixes for files pasted across machines.");
    state.set_update_url("https://example.invalid/release");
    state.set_selected_machine_key("10.0.0.2:19877");
    state.set_selected_machine_device_id("dev-1");
    state.set_selected_machine_name("Studio");
    state.set_selected_machine_address("10.0.0.2:19877");
    state.set_selected_machine_online(true);
    state.set_selected_machine_sharing(true);
    state.set_input_device_control_enabled(true);

    // The stand-in's window width and content height are those of the main window the panel would
    // lie in; the dashboard fills it, the others lie in a part of it.
    struct Scene {
        const char* name;
        const char* panel;
        int width;
        int height;
        int window_width = 882;
        int content_height = 648;
    };
    const Scene scenes[] = {{"never-shown-update-banner-full-card", "UpdateNoticeBanner", 518, 624},
                            {"never-shown-update-banner-centred", "UpdateNoticeBannerCentred", 518, 624},
                            {"never-shown-title-menu-strip", "TitleMenuStrip", 882, 60},
                            {"never-shown-minimize-quit-bar", "MinimizeQuitBar", 260, 150},
                            {"never-shown-screen-details-panel", "ScreenDetailsPanel", 960, 520},
                            {"never-shown-dashboard-page", "DashboardPage", 1100, 900, 1100, 900},
                            {"never-shown-dashboard-page-lists", "DashboardPage", 1100, 900, 1100, 900}};
    for (const Scene& s : scenes) {
        // The permission notice spans the page's foot and covers the two lists; the second picture
        // shows them without it.
        const std::string name = s.name;
        if (name.rfind("never-shown-dashboard", 0) == 0) fill_dashboard_sample(state, name == "never-shown-dashboard-page");
        std::unique_ptr<QObject> made = make_panel_scene(engine, state, s.panel, s.width, s.height, s.window_width,
                                                         s.content_height);
        ASSERT_NE(made, nullptr) << s.name;
        auto* window = qobject_cast<QQuickWindow*>(made.get());
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window)) << s.name;
        EXPECT_FALSE(test::save_screenshot(*window, s.name).empty()) << s.name;
    }
}

// What assistive technology would find on the dashboard page made on its own: its buttons with their
// press, the device rows' check boxes, the fields and the language box, and nowhere the password.
TEST(NeverShownDashboardAccessibility, ControlsCarryTheirRolesAndActions) {
    QTestAccessibility::initialize();
    QQmlEngine engine;
    glent_app::prepare_qml_engine(engine);
    MainWindow state;
    fill_sample_rows(state);
    fill_dashboard_sample(state, true);
    std::vector<std::string> fired;
    state.on_quit_app.set([&] { fired.push_back("quit_app"); });
    state.on_restore_machine.set([&](const QString& key) { fired.push_back("restore " + key.toStdString()); });
    state.on_set_input_device_shared.set([&](const QString& machine, const QString& device, bool shared) {
        fired.push_back("device " + machine.toStdString() + " " + device.toStdString() + (shared ? " on" : " off"));
    });
    std::unique_ptr<QObject> made = make_panel_scene(engine, state, "DashboardPage", 1100, 900, 1100, 900);
    ASSERT_NE(made, nullptr);
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_NE(window, nullptr);
    // As a screen reader starting beside the program: the controls take their roles when the
    // activation reaches them.
    QAccessible::setActive(true);
    struct Deactivate {
        ~Deactivate() { QAccessible::setActive(false); }
    } deactivate;
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));

    // By the visual tree: a repeater's delegates are no object children of anything here.
    auto items_named = [&](const char* name) {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String(name)) out.push_back(item);
            for (QQuickItem* c : item->childItems()) walk(c);
        };
        walk(window->contentItem());
        return out;
    };
    auto iface = [&](const char* name, std::size_t nth = 0) -> QAccessibleInterface* {
        const auto items = items_named(name);
        EXPECT_GT(items.size(), nth) << name;
        return items.size() > nth ? QAccessible::queryAccessibleInterface(items[nth]) : nullptr;
    };
    auto press = [](QAccessibleInterface* i) {
        ASSERT_NE(i->actionInterface(), nullptr);
        EXPECT_TRUE(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };

    for (const char* b : {"dashboardSharingButton", "dashboardMinimizeButton", "dashboardQuitButton",
                          "dashboardConnectButton", "dashboardSaveButton", "dashboardCompactButton",
                          "dashboardMachineSharingButton", "dashboardMachineRemoveButton", "dashboardRestoreButton"}) {
        QAccessibleInterface* i = iface(b);
        ASSERT_NE(i, nullptr) << b;
        EXPECT_EQ(i->role(), QAccessible::Button) << b;
        EXPECT_FALSE(i->state().checkable) << b;
        EXPECT_FALSE(i->text(QAccessible::Name).isEmpty()) << b;
    }
    EXPECT_EQ(iface("dashboardQuitButton")->text(QAccessible::Name), "Quit");
    press(iface("dashboardQuitButton"));
    press(iface("dashboardRestoreButton", 0));

    // The first device row is a shared keyboard; its press asks to withhold it.
    QAccessibleInterface* box = iface("dashboardDeviceCheck");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_TRUE(box->state().checkable);
    EXPECT_TRUE(box->state().checked);
    press(box);

    // Either of the two rows' buttons: the tree's order is not the rows'.
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], "quit_app");
    EXPECT_EQ(fired[1].rfind("restore 10.0.0.", 0), 0u) << fired[1];
    EXPECT_EQ(fired[2], "device dev-0 dev-0-keyboard off");

    QAccessibleInterface* combo = iface("dashboardLanguageBox");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name), "English");
    for (const char* f : {"dashboardAddressField", "dashboardShareNameField", "dashboardPasswordField"}) {
        QQuickItem* editor = window->findChild<QQuickItem*>(f)->findChild<QQuickItem*>("textInputFieldEditor");
        ASSERT_NE(editor, nullptr) << f;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(editor)->role(), QAccessible::EditableText) << f;
    }
    QQuickItem* password = window->findChild<QQuickItem*>("dashboardPasswordField")->findChild<QQuickItem*>("textInputFieldEditor");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(password)->textInterface(), nullptr);
    const test::AccessibleNodes nodes = test::accessible_nodes(*window);
    EXPECT_TRUE(nodes.texts.count("This Device"));
    EXPECT_TRUE(nodes.texts.count("Input Devices"));
    for (const auto& t : nodes.texts) EXPECT_EQ(t.find("secret"), std::string::npos) << t;
    for (const auto& o : nodes.others) EXPECT_EQ(o.find("secret"), std::string::npos) << o;
}

}  // namespace
}  // namespace korvane
