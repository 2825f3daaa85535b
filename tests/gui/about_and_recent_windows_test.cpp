// The About and recent-connections windows in a running session under Xvfb: what their show handlers
// copy in, the size they get, what assistive technology sees, how their buttons end them, and their
// screenshots in English and Simplified Chinese.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QtTest/qtestaccessible.h>

#include <functional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/ui_language.hpp"
#include "core_ipc/core_status.hpp"
#include "glent_app/actions.hpp"
#include "glent_app/run_gui.hpp"
#include "glent_app/ui_texts.hpp"
#include "gui_support.hpp"
#include "screen_layout_fixtures.hpp"
#include "sim/shell/shell.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

using namespace glent_app;
using namespace std::chrono_literals;

struct Windows : ::testing::Test {
    test::IsolatedHome home;
    sim::Shell shell;

    // A session whose share name is set, so no settings dialog comes up, with its main window exposed.
    std::unique_ptr<GuiSession> start() {
        config::AppConfig c;
        c.share_name = "office";
        if (!config::write_app_config(c)) return nullptr;
        GuiRunOptions options;
        options.core = test::quiet_core_system();
        options.platform = shell.platform();
        auto s = GuiSession::start(std::move(options));
        EXPECT_TRUE(s) << (s ? "" : s.error().text);
        if (!s || !test::wait_exposed(*(*s)->window())) return nullptr;
        // As a screen reader starting beside the program: its elements take their roles as the
        // activation reaches them.
        QAccessible::setActive(true);
        return std::move(*s);
    }

    void SetUp() override { QTestAccessibility::initialize(); }
    void TearDown() override { QAccessible::setActive(false); }

    static QQuickItem* part(QQuickWindow* w, const char* name) { return w->findChild<QQuickItem*>(name); }
};

// The core's status file with a layout of this machine and `removed` removed machines: the rows of the
// recent-connections list come from there with every status the GUI reads.
void store_removed_machines(int removed) {
    core_ipc::CoreStatus s;
    s.updated_at_ms = 1'700'000'000'000;
    s.layout.screens = {test::local_node_at({})};
    for (int i = 0; i < removed; ++i) {
        auto n = test::peer_node(static_cast<std::uint8_t>(20 + i), {.x = 1920 * (i + 1), .online = false, .enabled = false,
                                                                     .device_id = "device-" + std::to_string(i + 1)});
        n.label = "Workstation-" + std::to_string(i + 1);
        s.layout.deleted.push_back(n);
    }
    ASSERT_TRUE(core_ipc::store_core_status(s, 1'700'000'000'000));
}

TEST_F(Windows, AboutIsFilledSizedAndEndedByOk) {
    auto s = start();
    ASSERT_TRUE(s);
    MainWindow& m = s->main_window();
    m.set_version_text(QStringLiteral("1.4.0"));
    m.show_about();
    QQuickWindow* about = s->dialogs().about_window();
    ASSERT_TRUE(test::pump_until([&] { return about->isExposed(); }, 5s));
    QTest::qWait(60);  // the 30 ms re-placement
    EXPECT_TRUE(m.about_open());
    const AboutWindowState& a = s->dialogs().about();
    EXPECT_EQ(a.version_text(), "1.4.0");
    EXPECT_EQ(a.app_title(), m.window_title());
    EXPECT_EQ(a.about_text(), "About");
    EXPECT_EQ(a.website_label_text(), "Official website");
    EXPECT_EQ(a.website_address_text().toStdString(), kWebsiteAddress);
    EXPECT_EQ(a.tagline_text(), "Share keyboard, mouse, clipboard, and files across devices.");
    EXPECT_EQ(a.contact_address_text().toStdString(), kContactEmail);
    EXPECT_EQ(a.toolkit_link_text().toStdString(), kToolkitAddress);
    EXPECT_EQ(a.toolkit_credit_text(), m.credit_text());
    EXPECT_TRUE(a.extra_contact_text().isEmpty());
    EXPECT_EQ(about->title(), "About");
    EXPECT_EQ(about->width(), 390);
    EXPECT_EQ(about->height(), 225);
    EXPECT_EQ(about->modality(), Qt::WindowModal);
    EXPECT_FALSE(test::save_screenshot(*about, "about-window").empty());

    // Texts are text, the address a read-only text input holding it; nothing else is exposed.
    const auto nodes = test::accessible_nodes(*about);
    for (const char* t : {"Share keyboard, mouse, clipboard, and files across devices.", "Contact:", "Email",
                          "Version: 1.4.0", "Official website: https://korvane.example/", "OK"}) {
        EXPECT_EQ(nodes.texts.count(t), 1u) << t;
    }
    EXPECT_EQ(nodes.texts.count(m.window_title().toStdString()), 1u) << "the product line";
    EXPECT_EQ(nodes.texts.count(std::string(kContactEmail)), 1u) << "the address measure";
    EXPECT_EQ(nodes.texts.count(std::string(kToolkitAddress)), 1u);
    EXPECT_EQ(nodes.texts.count(m.credit_text().toStdString()), 1u);
    EXPECT_TRUE(nodes.images.empty());
    ASSERT_EQ(nodes.others.size(), 1u) << (nodes.others.empty() ? "" : nodes.others[0]);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(part(about, "aboutAddressField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_TRUE(field->state().readOnly);
    EXPECT_EQ(field->text(QAccessible::Value).toStdString(), kContactEmail);

    s->dialogs().about().about_close();
    EXPECT_FALSE(m.about_open());
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(test::pump_until([&] { return !about->isVisible(); }, 2s));
    s->finish();
}

TEST_F(Windows, AboutInSimplifiedChineseHasTheFurtherLine) {
    auto s = start();
    ASSERT_TRUE(s);
    MainWindow& m = s->main_window();
    m.select_language(QStringLiteral("简体中文"));
    m.set_version_text(QStringLiteral("1.4.0"));
    m.show_about();
    QQuickWindow* about = s->dialogs().about_window();
    ASSERT_TRUE(test::pump_until([&] { return about->isExposed(); }, 5s));
    QTest::qWait(60);
    const AboutWindowState& a = s->dialogs().about();
    EXPECT_EQ(a.font_family(), m.font_family());
    EXPECT_FALSE(a.extra_contact_text().isEmpty());
    EXPECT_EQ(about->height(), 247);
    EXPECT_EQ(about->title(), m.about_text());
    EXPECT_EQ(part(about, "aboutVersionLine")->y(), 86);
    EXPECT_FALSE(test::save_screenshot(*about, "about-window-zh-hans").empty());
    // The frame's close gives the main window back at once.
    about->close();
    EXPECT_TRUE(test::pump_until([&] { return !about->isVisible(); }, 2s));
    EXPECT_FALSE(m.about_open());
    s->finish();
}

TEST_F(Windows, RecentConnectionsListTheRowsAndRestoreEndsThem) {
    store_removed_machines(3);
    auto s = start();
    ASSERT_TRUE(s);
    MainWindow& m = s->main_window();
    ASSERT_TRUE(test::pump_until([&] { return m.recent_connections_model()->rowCount() == 3; }, 5s));
    m.set_recent_connections_open(true);
    m.show_recent_connections();
    QQuickWindow* recent = s->dialogs().recent_window();
    ASSERT_TRUE(test::pump_until([&] { return recent->isExposed(); }, 5s));
    QTest::qWait(60);
    EXPECT_EQ(recent->title(), "Recent Connections");
    EXPECT_EQ(recent->width(), 300);
    EXPECT_EQ(recent->height(), 320);
    EXPECT_EQ(s->dialogs().recent().rows(), m.recent_connections_model());
    EXPECT_FALSE(test::save_screenshot(*recent, "recent-connections-3-rows").empty());

    const auto nodes = test::accessible_nodes(*recent);
    EXPECT_EQ(nodes.texts.count("Recent Connections"), 1u);
    EXPECT_EQ(nodes.texts.count("Workstation-2"), 1u);
    EXPECT_EQ(nodes.texts.count("Restore"), 3u);
    EXPECT_EQ(nodes.texts.count("x"), 1u);
    EXPECT_TRUE(nodes.images.empty());
    // Beside the texts only the standard scroll view's bars, which are the toolkit's.
    for (const auto& other : nodes.others) EXPECT_NE(other.find("ScrollBar"), std::string::npos) << other;

    // The window shows the main window's model, so a grown list reaches it as it is.
    store_removed_machines(8);
    ASSERT_TRUE(test::pump_until([&] { return m.recent_connections_model()->rowCount() == 8; }, 5s));
    QTest::qWait(50);
    EXPECT_FALSE(test::save_screenshot(*recent, "recent-connections-8-rows").empty());

    QString restored;
    m.on_restore_machine.set([&](const QString& key) { restored = key; });
    s->dialogs().recent().recent_connections_restore(QStringLiteral("device:device-3"));
    EXPECT_EQ(restored, "device:device-3");
    EXPECT_FALSE(m.recent_connections_open());
    EXPECT_TRUE(test::pump_until([&] { return !recent->isVisible(); }, 2s));
    s->finish();
}

// In every language the tagline keeps to its two lines and every single-line text to its box; one
// screenshot per language.
TEST_F(Windows, AboutTextsFitInEveryLanguage) {
    auto s = start();
    ASSERT_TRUE(s);
    MainWindow& m = s->main_window();
    m.set_version_text(QStringLiteral("1.4.0"));
    QQuickWindow* about = s->dialogs().about_window();
    for (const auto language : kLanguageMenuOrder) {
        const std::string name(config::ui_language_name(language));
        m.select_language(QString::fromUtf8(language_display_name(language).data()));
        m.show_about();
        ASSERT_TRUE(test::pump_until([&] { return about->isExposed(); }, 5s));
        QTest::qWait(60);
        QQuickItem* tagline = part(about, "aboutTagline");
        EXPECT_LE(tagline->property("contentHeight").toDouble(), tagline->height() + 0.5) << name;
        for (const char* line : {"aboutContactLabel", "aboutVersionLine", "aboutProductLine", "aboutCreditLine"}) {
            EXPECT_LE(part(about, line)->implicitWidth(), part(about, line)->width()) << name << " / " << line;
        }
        EXPECT_FALSE(test::save_screenshot(*about, "about-window-" + name).empty());
        s->dialogs().about().about_close();
        ASSERT_TRUE(test::pump_until([&] { return !about->isVisible(); }, 2s));
    }
    s->finish();
}

// In every language the heading and each Restore caption are whole (a single word too wide for the
// 58 px button split with a hyphen); one screenshot per language.
TEST_F(Windows, RecentConnectionsTextsFitInEveryLanguage) {
    store_removed_machines(3);
    auto s = start();
    ASSERT_TRUE(s);
    MainWindow& m = s->main_window();
    ASSERT_TRUE(test::pump_until([&] { return m.recent_connections_model()->rowCount() == 3; }, 5s));
    QQuickWindow* recent = s->dialogs().recent_window();
    for (const auto language : kLanguageMenuOrder) {
        const std::string name(config::ui_language_name(language));
        m.select_language(QString::fromUtf8(language_display_name(language).data()));
        m.set_recent_connections_open(true);
        m.show_recent_connections();
        ASSERT_TRUE(test::pump_until([&] { return recent->isExposed(); }, 5s));
        QTest::qWait(60);
        QQuickItem* heading = part(recent, "recentHeading");
        EXPECT_LE(heading->implicitWidth(), heading->width()) << name;
        // The rows live in the scroll view's content, outside the window's object tree.
        std::vector<QQuickItem*> buttons;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("recentRowRestore")) buttons.push_back(item);
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(recent->contentItem());
        EXPECT_EQ(buttons.size(), 3u) << name;
        for (QQuickItem* button : buttons) {
            QQuickItem* caption = button->childItems().at(0);
            const std::string tag = name + " / " + button->property("text").toString().toStdString();
            EXPECT_FALSE(caption->property("truncated").toBool()) << tag;
            EXPECT_LE(caption->property("contentWidth").toDouble(), button->width() - 4 + 0.5) << tag;
            EXPECT_LE(caption->property("contentHeight").toDouble(), button->height() + 0.5) << tag;
        }
        EXPECT_FALSE(test::save_screenshot(*recent, "recent-connections-" + name).empty());
        m.close_popup_windows();
        ASSERT_TRUE(test::pump_until([&] { return !recent->isVisible(); }, 2s));
    }
    s->finish();
}

}  // namespace
}  // namespace korvane
