// A card drag through the main window's markup: the callbacks are fired the way the layout canvas
// fires them (press, pointer offsets while dragging, drop on release), from script against the loaded
// window, and the core gets exactly one layout, the settled one. A status that arrives mid-drag
// changes no card.
#include <gtest/gtest.h>

#include <QJSEngine>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTest>

#include "glent_app/application.hpp"
#include "glent_app/canvas.hpp"
#include "glent_app/layout_edit.hpp"
#include "glent_app/layout_handlers.hpp"
#include "glent_app/status_view.hpp"
#include "gui_support.hpp"
#include "screen_layout_fixtures.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

namespace sl = screen_layout;
using namespace glent_app;
using test::local_node_at;
using test::peer_node;

// The canvas pointer area's handlers as the main window's markup declares them.
constexpr const char* kCanvasScript = R"(
var pressX = 0, pressY = 0;
function press(x, y, button) {
    app.drag_active = false; app.drag_node_key = ""; app.drag_offset_x = 0; app.drag_offset_y = 0;
    pressX = x; pressY = y;
    app.layout_pointer_pressed(x, y, x + 364, y + 24, button);
    if (app.input_devices_open) app.show_input_devices();
}
function move(x, y) {
    if (!app.drag_active) return;
    app.drag_offset_x = x - pressX; app.drag_offset_y = y - pressY;
}
function release(x, y) {
    if (!app.drag_active) return;
    move(x, y);
    app.screen_drag_dropped(app.drag_node_key, app.drag_offset_x, app.drag_offset_y);
    app.drag_active = false; app.drag_node_key = ""; app.drag_offset_x = 0; app.drag_offset_y = 0;
}
)";

struct CanvasDrag : ::testing::Test {
    test::IsolatedHome home;
    ManualClock clock;
    QQmlApplicationEngine engine;
    MainWindow app;
    std::unique_ptr<QQuickWindow> window;
    std::shared_ptr<GuiState> state = std::make_shared<GuiState>(config::AppConfig{});
    LayoutEditor editor{&app, state, LayoutEditDeps{clock, [] { return std::string("10.0.0.2"); }}};

    void SetUp() override {
        prepare_qml_engine(engine);
        auto w = create_main_window(engine, app);
        ASSERT_TRUE(w) << w.error().text;
        window = std::move(*w);
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
        editor.connect(app);
        engine.globalObject().setProperty("app", engine.newQObject(&app));
        QJSEngine::setObjectOwnership(&app, QJSEngine::CppOwnership);
        ASSERT_FALSE(engine.evaluate(kCanvasScript).isError());
    }
    void TearDown() override { window.reset(); }

    void tick(const CoreStatusSnapshot& s) {
        StatusEnv env;
        env.clock = clock;
        env.local_address = [] { return std::string("10.0.0.2"); };
        apply_core_status(&app, *state, StatusDelivery{s, {}, {}}, env);
    }
    CoreStatusSnapshot status(std::int32_t peer_x) {
        CoreStatusSnapshot s;
        s.updated_at_ms = clock.unix_ms();
        s.sharing_enabled = true;
        s.layout.screens = {local_node_at({.device_id = "me"}), peer_node(5, {.x = peer_x, .device_id = "p5"})};
        return s;
    }
    void call(const QString& js) {
        auto r = engine.evaluate(js);
        ASSERT_FALSE(r.isError()) << r.toString().toStdString();
    }
};

TEST_F(CanvasDrag, PressDragAndDropSendOneSettledLayout) {
    tick(status(1920));
    ASSERT_EQ(app.screen_cards_model()->rowCount(), 2);
    const auto card = app.screen_cards_model()->rows()[1];
    const float scale = compute_canvas_view(status(1920).layout.screens, window_texts(app)).scale;
    const float x = card.x + 10, y = card.y + 10;
    call(QString("press(%1, %2, 1)").arg(x).arg(y));
    EXPECT_TRUE(app.drag_active());
    EXPECT_EQ(app.drag_node_key(), "device:p5");
    call(QString("move(%1, %2)").arg(x + 20).arg(y + 600 * scale));

    // The core reports a layout of its own meanwhile: no card changes.
    const auto rows = app.screen_cards_model()->rows();
    tick(status(-1920));
    EXPECT_EQ(app.screen_cards_model()->rows(), rows);

    // Dropped under the Local screen, a little too low: it settles flush below it.
    call(QString("release(%1, %2)").arg(x - 1920 * scale).arg(y + 1200 * scale));
    EXPECT_FALSE(app.drag_active());
    std::vector<sl::ScreenLayout> sent;
    for (auto& c : test::take_core_commands()) {
        if (auto* a = std::get_if<core_ipc::ApplyScreenLayout>(&c)) sent.push_back(a->layout);
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].screens[1].x, 0);
    EXPECT_EQ(sent[0].screens[1].y, 1080);
    EXPECT_EQ(app.screen_cards_model()->rows()[1].position_text, "(0, 1080)");
    EXPECT_FALSE(test::save_screenshot(*window, "canvas-after-drop").empty());
}

// The same drag by the pointer, through the canvas's own pointer area: press on the card, move in
// steps, release; the core gets one layout, the settled one.
TEST_F(CanvasDrag, APointerDragOnTheCanvasSendsOneSettledLayout) {
    tick(status(1920));
    ASSERT_EQ(app.screen_cards_model()->rowCount(), 2);
    const auto card = app.screen_cards_model()->rows()[1];
    const float scale = compute_canvas_view(status(1920).layout.screens, window_texts(app)).scale;
    auto* area = window->findChild<QQuickItem*>("cardArea");
    ASSERT_NE(area, nullptr);
    const QPoint press = area->mapToScene(QPointF(card.x + 10, card.y + 10)).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, press);
    EXPECT_TRUE(app.drag_active());
    EXPECT_EQ(app.drag_node_key(), "device:p5");
    // Dropped under the Local screen, a little too low: it settles flush below it.
    const QPoint to = press + QPoint(qRound(-1920 * scale), qRound(1200 * scale));
    auto layouts_sent = [] {
        std::vector<sl::ScreenLayout> sent;
        for (auto& c : test::take_core_commands()) {
            if (auto* a = std::get_if<core_ipc::ApplyScreenLayout>(&c)) sent.push_back(a->layout);
        }
        return sent;
    };
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(window.get(), press + (to - press) * i / 4);
    EXPECT_TRUE(layouts_sent().empty());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to);
    EXPECT_FALSE(app.drag_active());
    const auto sent = layouts_sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].screens[1].x, 0);
    EXPECT_EQ(sent[0].screens[1].y, 1080);
}

}  // namespace
}  // namespace korvane
