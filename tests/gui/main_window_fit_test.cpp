// The main window's left column and buttons in every language, with the texts and fitted widths that
// the application writes: no text is drawn over another or cut where it meets its neighbour, every
// button shows its whole label (or an ellipsis, never a label clipped at both ends), and a window
// without a font family of its own draws in the toolkit's default face. The screenshots land in the
// test artefacts.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <initializer_list>
#include <string>
#include <vector>

#include "glent_app/language.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/ui_texts.hpp"
#include "glent_app/canvas.hpp"
#include "config/ui_language.hpp"
#include "gui_support.hpp"
#include "main_window_fixture.hpp"
#include "screen_layout_fixtures.hpp"

namespace korvane {
namespace {

using namespace glent_app;

struct MainWindowFit : test::MainWindowFixture {
    void SetUp() override {
        test::MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
    }

    QQuickItem* part(const char* name) const {
        QQuickItem* found = window->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The items under `root`, in the visual tree, whose object name is one of `names`.
    static std::vector<QQuickItem*> items_named(QQuickItem* root, std::initializer_list<const char*> names) {
        std::vector<QQuickItem*> out;
        for (QQuickItem* child : root->childItems()) {
            for (const char* n : names) {
                if (child->objectName() == QLatin1String(n)) out.push_back(child);
            }
            const auto below = items_named(child, names);
            out.insert(out.end(), below.begin(), below.end());
        }
        return out;
    }
    static double real(QQuickItem* item, const char* property) { return item->property(property).toDouble(); }
    // A ButtonControl's caption, its only text.
    QQuickItem* caption(const char* button) const { return part(button)->childItems().at(0); }

    void set_status(const UiTexts& t, std::size_t id, bool running) {
        state.set_core_running(running);
        state.set_status_text(QString::fromUtf8(t[id].data(), static_cast<qsizetype>(t[id].size())));
        fit_button_widths(state);
    }
};

TEST_F(MainWindowFit, TheStatusLineWrapsBesideThePillAndStaysAboveTheDivider) {
    for (const auto language : kLanguageMenuOrder) {
        apply_language_texts(state, language);
        const UiTexts& t = ui_texts_for_language(language);
        struct Status {
            std::size_t id;
            bool running;
            bool whole;  // the whole line fits in the room beside the pill
        };
        for (const Status s : {Status{text_id::kRunning, true, true}, Status{text_id::kStopped, false, true},
                               Status{text_id::kCoreNotRunning, false, false}}) {
            set_status(t, s.id, s.running);
            const std::string tag = std::string(language_display_name(language)) + " / " + std::string(t[s.id]);
            QQuickItem* line = part("statusSubtitle");
            QQuickItem* pill = part("statusPill");
            // Its drawn text ends 12 px before the pill and above the divider at 58.
            EXPECT_LE(line->x() + real(line, "contentWidth"), pill->x() - 12 + 0.5) << tag;
            EXPECT_LE(line->y() + real(line, "contentHeight"), 58.0) << tag;
            // The pill's own label is never drawn beyond the pill.
            QQuickItem* pill_label = pill->findChild<QQuickItem*>("statusPillLabel");
            EXPECT_LE(real(pill_label, "contentWidth"), pill_label->width() + 0.5) << tag;
            if (s.whole) {
                EXPECT_FALSE(line->property("truncated").toBool()) << tag;
            }
        }
    }
    // The English start, as the lead sees it.
    apply_language_texts(state, config::UiLanguage::English);
    set_status(ui_texts_for_language(config::UiLanguage::English), text_id::kRunning, true);
    EXPECT_FALSE(test::save_screenshot(*window, "left-column-fitted-en").empty());
}

TEST_F(MainWindowFit, TheShareNameLabelIsWholeAndItsHintStartsAfterIt) {
    for (const auto language : kLanguageMenuOrder) {
        apply_language_texts(state, language);
        const std::string tag(language_display_name(language));
        QQuickItem* label = part("shareNameLabel");
        QQuickItem* hint = part("shareNameHint");
        EXPECT_LE(real(label, "implicitWidth"), label->width()) << tag;
        EXPECT_LT(label->x() + real(label, "implicitWidth"), hint->x()) << tag;
        EXPECT_GE(hint->x(), 78.0) << tag;
        // The hint ends at the card's inner edge, where the fields end, and is never cut there.
        EXPECT_EQ(hint->x() + hint->width(), 312.0) << tag;
        EXPECT_LE(real(hint, "implicitWidth"), hint->width()) << tag;
    }
}

// The texts of fixed boxes that are cut (never wrapped) at their edge, and the run-at-login check
// box, whose label the style would elide, are whole in every language. One screenshot per language.
TEST_F(MainWindowFit, FixedBoxTextsAreWholeInEveryLanguage) {
    QStringList names;
    for (const auto language : kLanguageMenuOrder) names << QString::fromUtf8(language_display_name(language).data());
    state.set_language_model(names);
    for (std::size_t index = 0; index < kLanguageMenuOrder.size(); ++index) {
        const auto language = kLanguageMenuOrder[index];
        apply_language_texts(state, language);
        state.set_language_index(int(index));
        set_status(ui_texts_for_language(language), text_id::kRunning, true);
        const std::string tag(language_display_name(language));
        QQuickItem* heading = part("canvasHeading");
        EXPECT_LE(real(heading, "implicitWidth"), heading->width()) << tag;
        auto* label = part("runAtLoginBox")->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->property("truncated").toBool()) << tag;
        EXPECT_LE(real(label, "implicitWidth"), label->width()) << tag;
        EXPECT_FALSE(test::save_screenshot(*window, "main-window-fitted-" +
                                                        std::string(config::ui_language_name(language)))
                         .empty());
    }
}

TEST_F(MainWindowFit, ButtonLabelsAreWholeOrElidedNeverCutAtBothEnds) {
    const char* buttons[] = {"manualConnectButton", "sharingButton", "minimizeButton", "recentConnectionsButton"};
    for (const auto language : kLanguageMenuOrder) {
        for (const bool sharing : {false, true}) {
            apply_language_texts(state, language);
            state.set_sharing_enabled(sharing);
            state.set_sharing_button_text(QString::fromUtf8(
                ui_texts_for_language(language)[sharing ? text_id::kStopSharing : text_id::kShareInput].data()));
            fit_button_widths(state);
            for (const char* name : buttons) {
                const std::string tag = std::string(language_display_name(language)) + " / " + name;
                QQuickItem* c = caption(name);
                EXPECT_LE(real(c, "contentWidth"), c->width() + 0.5) << tag;
                // In English every label fits the width fitted to it.
                if (language == config::UiLanguage::English) {
                    EXPECT_FALSE(c->property("truncated").toBool()) << tag;
                }
            }
        }
    }
}

// Upright screens give cards whose width comes from their texts alone: the state and sharing lines
// beside the wider badge.
TEST_F(MainWindowFit, ACardsStateLinesEndBeforeItsRoleBadge) {
    std::vector<screen_layout::ScreenNode> screens{
        test::local_node_at({.w = 1080, .h = 1920, .device_id = "here"}),
        test::peer_node(5, {.x = 1080, .w = 1080, .h = 1920, .online = false, .enabled = false, .device_id = "p5"}),
        test::peer_node(6, {.x = 2160, .w = 1080, .h = 1920, .device_id = "p6"}),
    };
    // Short names, so that the names do not widen the cards.
    for (auto& n : screens) n.label = "PC";
    for (const auto language : kLanguageMenuOrder) {
        apply_language_texts(state, language);
        const UiTexts& t = ui_texts_for_language(language);
        const CanvasView view = compute_canvas_view(screens, t);
        state.screen_cards_model()->set_rows(
            build_screen_cards(screens, view, {}, std::string("here"), std::string("p5"), "127.0.0.1"));
        QTest::qWait(20);
        int seen = 0;
        for (QQuickItem* line : items_named(window->contentItem(), {"stateText", "sharingText"})) {
            ++seen;
            {
                const std::string tag = std::string(language_display_name(language)) + " / " +
                                        line->property("text").toString().toStdString();
                EXPECT_LE(real(line, "implicitWidth"), line->width()) << tag;
            }
        }
        EXPECT_EQ(seen, 6) << language_display_name(language);
    }
    EXPECT_FALSE(test::save_screenshot(*window, "canvas-cards-fitted-de").empty());
}

TEST_F(MainWindowFit, WithoutAFontFamilyTheWindowDrawsInTheToolkitsDefaultFace) {
    state.set_font_family(QString());
    const QString expected = QFontInfo(QGuiApplication::font()).family();
    for (const char* name : {"columnHeading", "statusSubtitle", "shareNameLabel"}) {
        EXPECT_EQ(QFontInfo(part(name)->property("font").value<QFont>()).family(), expected) << name;
    }
    EXPECT_EQ(QFontInfo(caption("manualConnectButton")->property("font").value<QFont>()).family(), expected);
    // The language's family replaces it.
    state.set_font_family(QStringLiteral("Segoe UI"));
    EXPECT_EQ(part("columnHeading")->property("font").value<QFont>().family(), "Segoe UI");
}

}  // namespace
}  // namespace korvane
