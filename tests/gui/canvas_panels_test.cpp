// The panels over the canvas and the update page's frame as the main window paints them, with a
// screenshot of each state in the test artefacts.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTest>

#include <string>
#include <tuple>
#include <vector>

#include "config/ui_language.hpp"
#include "glent_app/application.hpp"
#include "glent_app/language.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/ui_texts.hpp"
#include "gui_support.hpp"
#include "main_window_fixture.hpp"

namespace korvane {
namespace {

using glent_app::MainWindow;

constexpr const char* kNotes =
    "<h3>Korvane 1.0.10</h3><ul><li>Faster clipboard transfers between machines.</li>"
    "<li>Screens snap to their neighbours while dragged.</li></ul>"
    "<p>Read <a href=\"https://example.invalid/notes\">the full release notes</a>.</p>";

struct CanvasPanels : test::MainWindowFixture {
    void SetUp() override {
        test::MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        glent_app::apply_language_texts(state, config::UiLanguage::English);
        glent_app::fit_button_widths(state);
        state.set_peer_count_text("2 connected");
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
        window->resize(882, 648 + menu_bar_height());
        QTRY_COMPARE(window->property("content_height").toDouble(), 648.0);
    }

    QQuickItem* part(const char* name) const { return window->findChild<QQuickItem*>(name); }
    int menu_bar_height() const { return qRound(part("menuBarLoader")->height()); }

    // The window's pixels, addressed in content-row coordinates.
    struct Pixels {
        QImage image;
        int top;
        std::string at(int x, int y) const { return QColor(image.pixel(x, top + y)).name().toStdString(); }
        // How many pixels of the rectangle are exactly `colour`.
        int count(int x, int y, int w, int h, const char* colour) const {
            int n = 0;
            for (int j = y; j < y + h; ++j)
                for (int i = x; i < x + w; ++i) n += at(i, j) == colour;
            return n;
        }
    };
    Pixels grab() {
        QCoreApplication::processEvents();
        return Pixels{window->grabWindow(), menu_bar_height()};
    }
};

TEST_F(CanvasPanels, PermissionPanelPaintsItsBoxAndBlueLinks) {
    state.set_permission_text("Input capture is not allowed on this desktop.");
    state.set_permission_panel_visible(true);
    state.set_accessibility_button_visible(true);
    const Pixels px = grab();
    // The box: canvas panel (352, 12) + (24, 624 - 92 - 24), 470 x 92.
    const int x = 376, y = 520;
    EXPECT_EQ(px.at(x + 300, y + 6), "#fff6e8");
    EXPECT_EQ(px.at(x + 300, y + 88), "#fff6e8");
    EXPECT_EQ(px.at(x + 300, y), "#f2cf9b");
    EXPECT_EQ(px.at(x, y + 46), "#f2cf9b");
    EXPECT_NE(px.at(x + 300, y - 1), "#fff6e8") << "the canvas shows above the box";
    EXPECT_GT(px.count(x + 16, y + 58, 100, 22, "#2863e6"), 0) << "the link text in its blue";
    EXPECT_EQ(px.count(x + 16, y + 58, 100, 22, "#6d4a13"), 0);
    EXPECT_GT(px.count(x + 16, y + 12, 438, 40, "#6d4a13"), 0) << "the error text in its brown";
}

TEST_F(CanvasPanels, UpdatePageBarPaintsItsFrame) {
    state.set_update_page_visible(true);
    const Pixels px = grab();
    // Frame (352, 12, 518 x 100), the canvas panel below it from y 124.
    EXPECT_EQ(px.at(600, 60), "#f8fbff");
    EXPECT_EQ(px.at(360, 100), "#f8fbff");
    EXPECT_NE(px.at(600, 300), "#f8fbff") << "the canvas shows below the frame";
}

TEST_F(CanvasPanels, ActionsPanelHidesTheCanvas) {
    state.set_update_notice_inline(true);
    const Pixels px = grab();
    // Over the whole canvas panel (352, 12, 518 x 624) but the close button in its top right corner:
    // the canvas's grid and cards show nowhere.
    int other = 0;
    for (int y = 12 + 4; y < 12 + 624 - 4; y += 3)
        for (int x = 352 + 4; x < 352 + 518 - 4; x += 3) {
            const bool button = x >= 352 + 518 - 50 && y < 12 + 50;
            if (!button && px.at(x, y) != "#f8fbff") ++other;
        }
    EXPECT_EQ(other, 0);
}

TEST_F(CanvasPanels, ReleaseNotesShowTheirLinksInBlue) {
    state.set_update_notes_styled(kNotes);
    state.set_update_notice_inline(true);
    const Pixels px = grab();
    // The notes at (34, 34) of the canvas panel.
    EXPECT_GT(px.count(386, 46, 450, 120, "#2863e6"), 0);
    EXPECT_EQ(px.count(386, 46, 450, 120, "#0000ff"), 0);
    EXPECT_GT(px.count(386, 46, 450, 120, "#142134"), 0);
}

// The panels' buttons, sized by the application's width estimates, show their whole texts in every
// language; a German screenshot of each panel.
TEST_F(CanvasPanels, ButtonCaptionsAreWholeInEveryLanguage) {
    state.set_permission_text(QStringLiteral("Input capture could not start: access is denied."));
    for (const auto language : glent_app::kLanguageMenuOrder) {
        glent_app::apply_language_texts(state, language);
        glent_app::fit_button_widths(state);
        const std::string name(config::ui_language_name(language));
        for (const bool permission : {true, false}) {
            state.set_permission_panel_visible(permission);
            state.set_accessibility_button_visible(permission);
            state.set_input_monitoring_button_visible(permission);
            state.set_repair_button_visible(permission);
            state.set_firewall_button_visible(permission);
            state.set_update_notice_inline(!permission);
            state.set_update_required(!permission);
            QTest::qWait(20);
            // The permission buttons are link-style texts that are never cut: each within its
            // width, so the second of a pair starts after the first's last letter.
            if (permission) {
                for (const char* b : {"permissionAccessibilityButton", "permissionInputMonitoringButton",
                                      "permissionRepairButton", "permissionFirewallButton"}) {
                    QQuickItem* link = part(b);
                    ASSERT_NE(link, nullptr) << name << " / " << b;
                    EXPECT_LE(link->implicitWidth(), link->width())
                        << name << " / " << link->property("text").toString().toStdString();
                }
            } else {
                QQuickItem* button = part("openUpdateButton");
                ASSERT_NE(button, nullptr) << name;
                QQuickItem* caption = button->childItems().at(0);
                const std::string tag = name + " / " + button->property("text").toString().toStdString();
                EXPECT_FALSE(caption->property("truncated").toBool()) << tag;
                EXPECT_LE(caption->property("contentWidth").toDouble(), button->width() - 16 + 0.5) << tag;
            }
            if (language == config::UiLanguage::German) {
                EXPECT_FALSE(test::save_screenshot(*window, permission ? "permission-panel-de" : "update-actions-panel-de")
                                 .empty());
            }
        }
    }
}

TEST_F(CanvasPanels, Screenshots) {
    state.set_permission_text(
        "Input capture could not start: access is denied.\nFirewall rules for Korvane are missing.");
    state.set_permission_panel_visible(true);
    for (auto [a, m, r, f, name] : {std::tuple{true, true, false, false, "permission-panel-first-pair"},
                                    std::tuple{false, false, true, true, "permission-panel-second-pair"},
                                    std::tuple{true, true, true, true, "permission-panel-both-pairs"}}) {
        state.set_accessibility_button_visible(a);
        state.set_input_monitoring_button_visible(m);
        state.set_repair_button_visible(r);
        state.set_firewall_button_visible(f);
        QCoreApplication::processEvents();
        EXPECT_FALSE(test::save_screenshot(*window, name).empty());
    }
    state.set_permission_panel_visible(false);

    state.set_update_notes_styled(kNotes);
    state.set_update_page_height(150);
    state.set_update_notice_inline(true);
    state.set_update_page_visible(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::save_screenshot(*window, "update-page-bar-notes").empty());

    state.set_update_page_visible(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::save_screenshot(*window, "update-actions-panel-optional").empty());
    state.set_update_required(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::save_screenshot(*window, "update-actions-panel-required").empty());
}

}  // namespace
}  // namespace korvane
