// The main window built from its markup: its start values, its size limits, what a close request
// does, its pixels, what it exposes to assistive technology, and the parts it never creates. A
// screenshot of each state lands in the test artefacts.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTest>
#include <QtTest/qtestaccessible.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "glent_app/application.hpp"
#include "glent_app/language.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/status_view.hpp"
#include "gui_support.hpp"

namespace korvane {
namespace {

using glent_app::MainWindow;

struct MainWindowView : ::testing::Test {
    QQmlApplicationEngine engine;
    MainWindow state;
    std::unique_ptr<QQuickWindow> window;

    void SetUp() override {
        glent_app::prepare_qml_engine(engine);
        auto made = glent_app::create_main_window(engine, state);
        ASSERT_TRUE(made) << made.error().text;
        window = std::move(*made);
    }

    QQuickItem* part(const char* name) const { return window->findChild<QQuickItem*>(name); }
    int menu_bar_height() const { return qRound(part("menuBarLoader")->height()); }

    void show_at(int width, int content_height) {
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
        window->resize(width, content_height + menu_bar_height());
        QTRY_COMPARE(window->property("content_height").toDouble(), double(content_height));
        QTRY_COMPARE(window->property("window_width").toDouble(), double(width));
    }
};

TEST_F(MainWindowView, OpensHiddenAtItsPreferredSizeWithTheStateTitle) {
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->title(), "Korvane");
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    EXPECT_EQ(window->width(), 882);
    EXPECT_EQ(window->height(), 648 + menu_bar_height());
    EXPECT_EQ(window->minimumSize(), QSize(882, 648 + menu_bar_height()));
    EXPECT_EQ(window->property("content_height").toDouble(), 648.0);
    EXPECT_EQ(window->color(), QColor("#f5f9ff"));

    state.set_window_title("Korvane Input Share");
    EXPECT_EQ(window->title(), "Korvane Input Share");
    EXPECT_FALSE(test::save_screenshot(*window, "main-window-start").empty());
}

TEST_F(MainWindowView, ContentRowTakesTheWholeHeightWithoutAMenuBar) {
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    window->resize(1000, 700);
    QTRY_COMPARE(window->property("content_height").toDouble(), 700.0);
    EXPECT_EQ(window->property("window_width").toDouble(), 1000.0);
}

TEST_F(MainWindowView, ACloseRequestKeepsTheWindowAndReachesTheHook) {
    int requests = 0;
    state.on_main_window_close_requested.set([&] { ++requests; });
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowView, TheFontFamilyComesFromTheState) {
    state.set_font_family("Segoe UI");
    auto font = window->property("font").value<QFont>();
    EXPECT_EQ(font.family(), "Segoe UI");
}

TEST_F(MainWindowView, PaintsTheBackgroundThePanelAndItsEdge) {
    show_at(882, 648);
    QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    const int top = menu_bar_height();
    auto at = [&](int x, int y) { return QColor(image.pixel(x, top + y)).name().toStdString(); };
    EXPECT_EQ(at(4, 4), "#f5f9ff");
    // The panel lies at (352, 12), 518 x 624: white inside, beside the canvas frame.
    EXPECT_EQ(at(352 + 6, 300), "#ffffff");
    EXPECT_EQ(at(352 + 518 - 6, 300), "#ffffff");
    // Its half-pixel edge, away from the rounded corners. The software renderer puts a border this thin
    // on the pixel row and column where the panel starts only, so the left and top edges are sampled.
    EXPECT_EQ(at(352, 300), "#cfddef");
    EXPECT_EQ(at(600, 12), "#cfddef");
    EXPECT_EQ(at(351, 300), "#f5f9ff");
    EXPECT_EQ(at(353, 300), "#ffffff");
    // Outside the panel on its right the page shows again.
    EXPECT_EQ(at(882 - 6, 300), "#f5f9ff");
}

TEST_F(MainWindowView, ScreenshotsAtTheStartSizeWiderAndWithTheUpdatePage) {
    // As the program starts it: English texts with their font and fitted widths.
    glent_app::apply_language_texts(state, config::UiLanguage::English);
    glent_app::fit_button_widths(state);
    state.set_peer_count_text("2 connected");
    show_at(882, 648);
    EXPECT_FALSE(test::save_screenshot(*window, "main-window-frame-882x648").empty());
    show_at(1200, 800);
    EXPECT_FALSE(test::save_screenshot(*window, "main-window-frame-1200x800").empty());
    state.set_update_page_height(100);
    state.set_update_page_visible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(part("canvasPanel")->y(), 124.0);
    EXPECT_FALSE(test::save_screenshot(*window, "main-window-frame-update-page").empty());
}

// What assistive technology sees: the texts with their texts, and nothing of the rectangles and touch
// areas around them.
TEST(MainWindowAccessibility, OnlyTheTextsAreExposed) {
    QTestAccessibility::initialize();
    QAccessible::setActive(true);
    QQmlApplicationEngine engine;
    glent_app::prepare_qml_engine(engine);
    MainWindow state;
    auto made = glent_app::create_main_window(engine, state);
    ASSERT_TRUE(made) << made.error().text;
    auto window = std::move(*made);
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));

    auto seen = test::accessible_nodes(*window);
    EXPECT_EQ(seen.texts.count("Screen Layout"), 1u);
    EXPECT_EQ(seen.texts.count("0 connected"), 1u);
    EXPECT_EQ(seen.texts.count("Recent Connections"), 1u);
    EXPECT_TRUE(seen.images.empty());
    EXPECT_TRUE(seen.others.empty()) << seen.others.front();

    // A text follows what it shows.
    state.set_peer_count_text("3 connected");
    EXPECT_EQ(test::accessible_nodes(*window).texts.count("3 connected"), 1u);
    QAccessible::setActive(false);
}

// Whatever the application writes, the six never-shown parts are not created; the live ones are, which
// shows that the search below would find them.
TEST_F(MainWindowView, TheNeverShownPartsAreNeverCreated) {
    const std::vector<std::string> never{"DashboardPage", "TitleMenuStrip", "MinimizeQuitBar", "ScreenDetailsPanel",
                                         "UpdateNoticeBanner"};
    const char* loaders[] = {"dashboardPageLoader",       "titleMenuStripLoader",        "minimizeQuitBarLoader",
                             "screenDetailsPanelLoader",  "updateNoticeBannerLoader",    "secondUpdateNoticeBannerLoader"};
    auto types_in_tree = [&] {
        std::set<std::string> names;
        std::function<void(QObject*)> walk = [&](QObject* o) {
            names.insert(o->metaObject()->className());
            for (QObject* c : o->children()) walk(c);
            if (auto* item = qobject_cast<QQuickItem*>(o)) {
                for (QQuickItem* c : item->childItems()) walk(c);
            }
        };
        walk(window.get());
        return names;
    };
    auto count_of = [](const std::set<std::string>& names, const std::string& type) {
        return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(type, 0) == 0; });
    };
    auto check = [&](const std::string& when) {
        for (const char* l : loaders) {
            QQuickItem* loader = part(l);
            ASSERT_NE(loader, nullptr) << l;
            EXPECT_TRUE(loader->property("item").value<QObject*>() == nullptr) << l << " " << when;
        }
        const auto names = types_in_tree();
        for (const auto& type : never) EXPECT_EQ(count_of(names, type), 0) << type << " " << when;
    };

    std::vector<QByteArray> flags;
    const QMetaObject* meta = state.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        QMetaProperty p = meta->property(i);
        if (p.typeId() == QMetaType::Bool && p.isWritable()) flags.push_back(p.name());
    }
    ASSERT_GE(flags.size(), 27u);

    for (auto [w, c] : {std::pair{882, 648}, std::pair{1200, 800}}) {
        show_at(w, c);
        for (auto language : {config::UiLanguage::English, config::UiLanguage::Japanese}) {
            glent_app::apply_language_texts(state, language);
            for (const auto& f : flags) {
                state.setProperty(f, true);
                QCoreApplication::processEvents();
                check(f.toStdString());
                state.setProperty(f, false);
            }
            for (const auto& f : flags) state.setProperty(f, true);
            QCoreApplication::processEvents();
            check("every flag");
            const auto names = types_in_tree();
            for (const char* live : {"TransferBadge", "PermissionPanel", "PopupDismissLayer", "UpdatePageBar"}) {
                EXPECT_EQ(count_of(names, live), 1) << live;
            }
            for (const auto& f : flags) state.setProperty(f, false);
        }
    }
}

}  // namespace
}  // namespace korvane
