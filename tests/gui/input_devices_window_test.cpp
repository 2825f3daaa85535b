// The input-devices popup as a user sees it: filled from the main window's state as its show handler
// fills it, shown on its own, with a screenshot of each state in the test artefacts, what assistive
// technology reads of it, and its texts in another interface language.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtTest/qtestaccessible.h>

#include <memory>
#include <string>
#include <vector>

#include "config/ui_language.hpp"
#include "glent_app/application.hpp"
#include "glent_app/dialogs.hpp"
#include "glent_app/input_devices_window.hpp"
#include "glent_app/language.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/ui_texts.hpp"
#include "gui_support.hpp"
#include "sim/shell/session_windows.hpp"
#include "virtual_timers.hpp"

namespace korvane {
namespace {

using glent_app::InputDeviceRowData;

const char* const kDeviceNames[] = {"USB Keyboard",   "Wireless Mouse",   "Laptop Keyboard", "Touchpad",
                                    "Trackball",      "Numeric Keypad",   "Drawing Tablet",  "Presenter Remote",
                                    "Vertical Mouse"};

struct InputDevicesView : ::testing::Test {
    QQmlEngine engine;
    glent_app::MainWindow main;
    glent_app::InputDevicesWindowState state;
    std::unique_ptr<QQuickWindow> window;

    void SetUp() override {
        glent_app::prepare_qml_engine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvane/InputDevicesWindow.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        QVariantMap initial{{QStringLiteral("app"), QVariant::fromValue(&state)}, {QStringLiteral("visible"), false}};
        window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(initial)));
        ASSERT_TRUE(window) << component.errorString().toStdString();
    }

    // Fills the window for the machine "studio" with n devices (every second one shared) and shows it.
    void show(bool device_sharing, int n, config::UiLanguage language = config::UiLanguage::English) {
        glent_app::apply_language_texts(main, language);
        std::vector<InputDeviceRowData> rows;
        for (int i = 0; i < n; ++i) {
            rows.push_back(InputDeviceRowData{QStringLiteral("dev-%1").arg(i), i % 2 ? "Mouse" : "Keyboard",
                                              QString::fromUtf8(kDeviceNames[i]), "Studio PC", "studio", i % 2 == 1});
        }
        main.input_devices_model()->set_rows(std::move(rows));
        main.set_input_device_control_enabled(device_sharing);
        main.set_selected_machine_key("studio");
        main.set_selected_machine_device_id("studio");
        main.set_selected_machine_name("Studio PC");
        main.set_selected_machine_address("192.168.1.20:19877");
        main.set_selected_machine_online(true);
        main.set_selected_machine_sharing(true);
        const auto geometry = glent_app::fill_input_devices_window(main, state);
        window->setPosition(40, 40);
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
        QTRY_COMPARE(window->height(), int(geometry.window_height));
        QTest::qWait(30);
    }

    QQuickItem* part(const char* name) const { return window->findChild<QQuickItem*>(name); }

    void shoot(const std::string& name) {
        QCoreApplication::processEvents();
        EXPECT_FALSE(test::save_screenshot(*window, name).empty()) << name;
    }
};

TEST_F(InputDevicesView, ScreenshotsOfEachState) {
    show(false, 3);
    shoot("input-devices-control-off");
    show(true, 0);
    shoot("input-devices-no-devices");
    show(true, 3);
    shoot("input-devices-three");
    show(true, 7);
    QQuickItem* view = part("inputDeviceScrollView");
    ASSERT_NE(view, nullptr);
    auto* flick = view->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(flick, nullptr);
    flick->setProperty("contentY", 36);
    shoot("input-devices-seven-scrolled");
    show(true, 3, config::UiLanguage::Japanese);
    shoot("input-devices-japanese");
    // The longest captions of the six languages.
    show(true, 3, config::UiLanguage::German);
    shoot("input-devices-german");
}

// In every language each caption is whole inside its button (the narrow remove button's word split
// with a hyphen rather than shrunk) and each line of text fits its box. One screenshot per language.
TEST_F(InputDevicesView, EveryTextFitsInEveryLanguage) {
    for (const auto language : glent_app::kLanguageMenuOrder) {
        show(true, 2, language);
        const std::string name(config::ui_language_name(language));
        for (const bool shared : {true, false}) {
            state.set_machine_shared(shared);
            QCoreApplication::processEvents();
            std::vector<QQuickItem*> buttons;
            for (const char* b : {"inputDevicesSharingButton", "inputDevicesRemoveButton",
                                  "inputDevicesScreenshotButton", "inputDevicesCloseButton"}) {
                buttons.push_back(part(b));
            }
            for (QQuickItem* b : window->findChildren<QQuickItem*>("inputDeviceShareButton")) buttons.push_back(b);
            for (QQuickItem* button : buttons) {
                ASSERT_NE(button, nullptr) << name;
                QQuickItem* caption = button->childItems().at(0);
                const std::string tag = name + " / " + button->property("text").toString().toStdString();
                EXPECT_FALSE(caption->property("truncated").toBool()) << tag;
                EXPECT_LE(caption->property("contentWidth").toDouble(), button->width() - 4 + 0.5) << tag;
                EXPECT_LE(caption->property("contentHeight").toDouble(), button->height() + 0.5) << tag;
            }
            for (const char* line : {"inputDevicesSectionLabel", "inputDevicesStateLine", "inputDevicesListHeading"}) {
                EXPECT_LE(part(line)->implicitWidth(), part(line)->width()) << name << " / " << line;
            }
        }
        state.set_machine_shared(true);
        shoot("input-devices-" + name);
    }
}

// Another language changes every caption but the screenshot button's and the close button's.
TEST_F(InputDevicesView, AnotherLanguageChangesEveryCaptionButTwo) {
    show(true, 3, config::UiLanguage::Japanese);
    EXPECT_EQ(part("inputDevicesScreenshotButton")->property("text").toString(), "Screenshot");
    EXPECT_EQ(part("inputDevicesCloseButton")->property("text").toString(), "x");
    EXPECT_EQ(state.font_family(), main.font_family());
    for (const auto& [name, english] : std::initializer_list<std::pair<const char*, const char*>>{
             {"inputDevicesSharingButton", "Stop Sharing"},
             {"inputDevicesRemoveButton", "Remove"},
             {"inputDevicesSectionLabel", "Input sharing setting"},
             {"inputDevicesStateLine", "Current state: Shared"},
             {"inputDevicesListHeading", "Input Devices"},
             {"inputDevicesMachineLine", "192.168.1.20:19877  Online"}}) {
        ASSERT_NE(part(name), nullptr) << name;
        EXPECT_NE(part(name)->property("text").toString(), english) << name;
    }
}

// The heading, machine and state lines, the section label, the list heading, the device labels and
// every caption are text under their own texts; nothing else is exposed.
TEST_F(InputDevicesView, AssistiveTechnologyReadsItsTexts) {
    QTestAccessibility::initialize();
    QAccessible::setActive(true);
    show(true, 2);
    const auto seen = test::accessible_nodes(*window);
    for (const char* t : {"Studio PC", "192.168.1.20:19877  Online", "Input sharing setting", "Current state: Shared",
                          "Stop Sharing", "Remove", "Screenshot", "x", "Input Devices", "USB Keyboard",
                          "Wireless Mouse", "Share", "Shared"}) {
        EXPECT_EQ(seen.texts.count(t), 1u) << t;
    }
    EXPECT_TRUE(seen.images.empty());
    QAccessible::setActive(false);
}

// The application's relays of the window's callbacks, by real clicks on the shown window: each reaches
// the main window's callback first; remove, screenshot and close clear the main window's flag at once
// and hide the window 80 ms later; the two sharing buttons leave it open.
struct InputDevicesRelays : ::testing::Test {
    ManualClock clock;
    test::VirtualUiTimers timers{clock};
    sim::SessionWindows windows;
    QQmlEngine engine;
    QQuickWindow main_window;
    glent_app::MainWindow main;
    std::shared_ptr<glent_app::GuiState> gui_state = std::make_shared<glent_app::GuiState>(config::AppConfig{});
    std::unique_ptr<glent_app::MainWindowControl> control;
    std::unique_ptr<glent_app::Dialogs> dialogs;
    std::vector<std::string> calls;

    void SetUp() override {
        glent_app::prepare_qml_engine(engine);
        glent_app::TrayState t;
        t.events = std::make_shared<glent_app::TrayEventQueue>();
        t.show_label = std::make_shared<glent_app::TrayLabelCell>(std::string(glent_app::kTrayShowLabel));
        t.quit_label = std::make_shared<glent_app::TrayLabelCell>(std::string(glent_app::kTrayQuitLabel));
        control = std::make_unique<glent_app::MainWindowControl>(
            &main_window, &main, gui_state, std::make_shared<glent_app::TrayHandle>(std::move(t)), timers, windows, clock);
        auto made = glent_app::Dialogs::create(engine, &main, &main_window, *control, timers);
        ASSERT_TRUE(made) << made.error().text;
        dialogs = std::move(*made);
        dialogs->install_handlers();
        const auto note = [this](std::string what) { calls.push_back(what + (main.input_devices_open() ? " open" : " closed")); };
        main.on_remove_machine.set([note](const QString& k) { note("remove " + k.toStdString()); });
        main.on_request_screenshot.set([note](const QString& k) { note("screenshot " + k.toStdString()); });
        main.on_set_machine_sharing.set(
            [note](const QString& k, bool on) { note("sharing " + k.toStdString() + (on ? " on" : " off")); });
        main.on_set_input_device_shared.set([note](const QString& m, const QString& d, bool on) {
            note("device " + m.toStdString() + " " + d.toStdString() + (on ? " on" : " off"));
        });
        main.input_devices_model()->set_rows({InputDeviceRowData{"dev-0", "Keyboard", "USB Keyboard", "Studio PC", "m1", false}});
        main.set_input_device_control_enabled(true);
        main.set_selected_machine_key("node-1");
        main.set_selected_machine_device_id("m1");
        main.set_selected_machine_name("Studio PC");
        main.set_input_devices_open(true);
        dialogs->show_input_devices();
        ASSERT_TRUE(test::wait_exposed(*popup()));
    }

    QQuickWindow* popup() { return dialogs->input_devices_window(); }
    // By the visual tree: the repeated rows are not object children of the window's items.
    static QQuickItem* visual_child(QQuickItem* root, const QString& name) {
        for (QQuickItem* c : root->childItems()) {
            if (c->objectName() == name) return c;
            if (auto* found = visual_child(c, name)) return found;
        }
        return nullptr;
    }
    void click(int x, int y) {
        QTest::mouseClick(popup(), Qt::LeftButton, {}, QPoint(x, y));
        QCoreApplication::processEvents();
    }
};

TEST_F(InputDevicesRelays, EachButtonReachesTheMainWindowAndTheClosingOnesHideTheWindowLater) {
    struct Case {
        const char* what;
        QPoint at;
        std::vector<std::string> calls;
        bool closes;
    };
    const Case cases[] = {
        {"remove", {360 - 54 + 19, 88 + 17}, {"remove node-1 open"}, true},
        {"screenshot", {16 + 56, 126 + 15}, {"screenshot node-1 open"}, true},
        {"close", {360 - 40 + 12, 14 + 12}, {}, true},
        {"sharing", {360 - 158 + 48, 88 + 17}, {"sharing node-1 on open"}, false},
        {"device", {16 + 328 - 86 + 38, 210 + 8 + 15}, {"device m1 dev-0 on open"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        main.set_input_devices_open(true);
        dialogs->show_input_devices();
        ASSERT_TRUE(popup()->isVisible());
        // The rows are rebuilt at each filling and laid out before the next frame.
        ASSERT_TRUE(test::pump_until([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto* b = visual_child(popup()->contentItem(), "inputDeviceShareButton");
            return b && b->mapToScene(QPointF(0, 0)) == QPointF(16 + 328 - 86, 210 + 8);
        }, std::chrono::seconds(2)));
        click(c.at.x(), c.at.y());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(main.input_devices_open(), !c.closes);
        timers.advance(std::chrono::milliseconds(79));
        EXPECT_TRUE(popup()->isVisible());
        timers.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(popup()->isVisible(), !c.closes);
    }
}

}  // namespace
}  // namespace korvane
