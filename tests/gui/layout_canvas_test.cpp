// The layout canvas inside the main window, driven by pointer events on the window as a user's mouse
// drives it: a drag of a machine with two screens, what assistive technology sees of a card, and
// screenshots of the canvas empty, with cards, mid-drag and at two window sizes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTest>
#include <QtTest/qtestaccessible.h>

#include <string>
#include <vector>

#include "glent_app/application.hpp"
#include "glent_app/language.hpp"
#include "glent_app/list_models.hpp"
#include "glent_app/main_window.hpp"
#include "gui_support.hpp"
#include "main_window_fixture.hpp"

namespace korvane {
namespace {

using glent_app::DraggedScreenEvent;
using glent_app::LayoutPointerEvent;
using glent_app::MainWindow;
using glent_app::ScreenCardData;

ScreenCardData card(QString key, QString name, QString address, float x, float y) {
    ScreenCardData c;
    c.key = std::move(key);
    c.name = std::move(name);
    c.address = std::move(address);
    c.size_text = QStringLiteral("1920x1080 DPI 1.00x");
    c.x = x;
    c.y = y;
    c.width = 150;
    c.height = 110;
    c.online = true;
    c.enabled = true;
    c.removable = true;
    return c;
}

// This machine with two screens side by side (one node key), and a laptop that is the input source.
std::vector<ScreenCardData> three_cards() {
    auto left = card("local", "Workstation", "192.168.1.20", 20, 120);
    left.removable = false;
    left.is_current = true;
    auto right = card("local", "Workstation", "192.168.1.20", 170, 120);
    right.removable = false;
    right.is_current = true;
    auto laptop = card("device:laptop", "Laptop", "192.168.1.31:19877", 330, 140);
    laptop.is_source = true;
    laptop.enabled = false;
    return {left, right, laptop};
}

struct LayoutCanvasView : test::MainWindowFixture {
    std::vector<LayoutPointerEvent> presses;
    std::vector<DraggedScreenEvent> drops;

    void SetUp() override {
        test::MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        glent_app::apply_language_texts(state, config::UiLanguage::English);
        // As the application's press handler does: a left press on a card starts its machine's drag.
        state.on_layout_pointer_pressed.set([this](const LayoutPointerEvent& e) {
            presses.push_back(e);
            if (e.button != 1) return;
            const auto& rows = state.screen_cards_model()->rows();
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                if (e.x >= it->x && e.x <= it->x + it->width && e.y >= it->y && e.y <= it->y + it->height) {
                    state.set_drag_active(true);
                    state.set_drag_node_key(it->key);
                    return;
                }
            }
        });
        state.on_screen_drag_dropped.set([this](const DraggedScreenEvent& e) { drops.push_back(e); });
    }

    QQuickItem* part(const char* name) const { return window->findChild<QQuickItem*>(name); }

    void show_at(int width, int content_height) {
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
        const int bar = qRound(part("menuBarLoader")->height());
        window->resize(width, content_height + bar);
        // QTRY_ macros would end this function in silence on a time-out, which gtest does not see.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return window->property("content_height").toDouble() == double(content_height)
                   && window->property("window_width").toDouble() == double(width);
        })) << "content row " << window->property("window_width").toDouble() << " x "
            << window->property("content_height").toDouble();
    }

    std::vector<QQuickItem*> cards() const {
        auto* repeater = part("cardRepeater");
        std::vector<QQuickItem*> out;
        const int n = repeater->property("count").toInt();
        for (int i = 0; i < n; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            out.push_back(item);
        }
        return out;
    }

    // A point of the card area in window coordinates.
    QPoint in_card_area(qreal x, qreal y) const { return part("cardArea")->mapToScene({x, y}).toPoint(); }
};

TEST_F(LayoutCanvasView, DraggingAMachineMovesAllItsScreensAndDropsOnceWithTheFullMovement) {
    show_at(882, 648);
    state.screen_cards_model()->set_rows(three_cards());
    QCoreApplication::processEvents();
    auto items = cards();
    ASSERT_EQ(items.size(), 3u);

    const QPoint press = in_card_area(60, 160);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, press);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].x, 60);
    EXPECT_EQ(presses[0].y, 160);
    EXPECT_TRUE(state.drag_active());
    EXPECT_EQ(state.drag_node_key(), "local");
    for (int step = 1; step <= 5; ++step) QTest::mouseMove(window.get(), press + QPoint(8 * step, 5 * step));
    QCoreApplication::processEvents();

    EXPECT_EQ(state.drag_offset_x(), 40.0f);
    EXPECT_EQ(state.drag_offset_y(), 25.0f);
    EXPECT_EQ(items[0]->position(), QPointF(60, 145));
    EXPECT_EQ(items[1]->position(), QPointF(210, 145));
    EXPECT_EQ(items[2]->position(), QPointF(330, 140));
    // The moved card's left border is drawn 40 px further right; where it lay the canvas shows.
    const QImage image = window->grabWindow();
    EXPECT_EQ(QColor(image.pixel(in_card_area(60, 200))).name(), "#2863e6");
    EXPECT_EQ(QColor(image.pixel(in_card_area(25, 200))).name(), "#eff6fd");
    EXPECT_FALSE(test::save_screenshot(*window, "layout-canvas-mid-drag").empty());
    EXPECT_TRUE(drops.empty());

    // Released over the left column, outside the frame.
    const QPoint release(30, press.y() + 60);
    QTest::mouseMove(window.get(), release);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, release);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].node_key, "local");
    EXPECT_EQ(drops[0].x, float(release.x() - press.x()));
    EXPECT_EQ(drops[0].y, 60.0f);
    EXPECT_FALSE(state.drag_active());
    EXPECT_EQ(state.drag_node_key(), "");
    EXPECT_EQ(state.drag_offset_x(), 0.0f);
    EXPECT_EQ(state.drag_offset_y(), 0.0f);
    EXPECT_EQ(items[0]->position(), QPointF(20, 120));
    EXPECT_EQ(presses.size(), 1u);
}

TEST_F(LayoutCanvasView, Screenshots) {
    show_at(882, 648);
    EXPECT_FALSE(test::save_screenshot(*window, "layout-canvas-empty").empty());
    state.screen_cards_model()->set_rows(three_cards());
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::save_screenshot(*window, "layout-canvas-three-cards-882x648").empty());
    show_at(1200, 800);
    EXPECT_FALSE(test::save_screenshot(*window, "layout-canvas-three-cards-1200x800").empty());
}

// A card's texts are text under their own texts; its gear image is an image with no name; nothing
// else of it is exposed.
TEST_F(LayoutCanvasView, ACardExposesItsTextsAndANamelessImageToAssistiveTechnology) {
    QTestAccessibility::initialize();
    QAccessible::setActive(true);
    auto laptop = card("device:laptop", "Laptop", "192.168.1.31:19877", 100, 100);
    laptop.is_source = true;
    state.screen_cards_model()->set_rows({laptop});
    show_at(882, 648);

    QQuickItem* the_card = cards().at(0);
    const auto seen = test::accessible_nodes(*window, [&](QObject* o) {
        for (auto* item = qobject_cast<QQuickItem*>(o); item; item = item->parentItem()) {
            if (item == the_card) return true;
        }
        return false;
    });
    for (const char* t : {"Laptop", "192.168.1.31:19877", "1920x1080 DPI 1.00x", "Online", "Shared", "Source"}) {
        EXPECT_EQ(seen.texts.count(t), 1u) << t;
    }
    EXPECT_EQ(seen.texts.size(), 6u);
    EXPECT_EQ(seen.images, std::vector<std::string>{""});
    EXPECT_TRUE(seen.others.empty()) << seen.others.front();
    QAccessible::setActive(false);
}

}  // namespace
}  // namespace korvane
