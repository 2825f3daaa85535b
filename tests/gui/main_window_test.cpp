// The main window built from its markup: its start values, its size limits, and what a close request
// does. A screenshot of each state lands in the test artefacts.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QTest>

#include "glent_app/application.hpp"
#include "glent_app/main_window.hpp"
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
};

TEST_F(MainWindowView, OpensHiddenAtItsPreferredSizeWithTheStateTitle) {
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->title(), "Korvane");
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    EXPECT_EQ(window->width(), 882);
    EXPECT_EQ(window->height(), 648);
    EXPECT_EQ(window->minimumSize(), QSize(882, 648));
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

}  // namespace
}  // namespace korvane
