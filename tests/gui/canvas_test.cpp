// The layout canvas's view and rows: cards tall and wide enough for their texts, centred and kept on
// the card area, the focus and input-source badges, device rows per machine, the recent list.
#include <gtest/gtest.h>

#include "glent_app/canvas.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/text_width.hpp"
#include "screen_layout_fixtures.hpp"

namespace korvane {
namespace {

namespace sl = screen_layout;
using namespace glent_app;
using test::local_node_at;
using test::peer_node;

const UiTexts& english() { return ui_texts_for_language(config::UiLanguage::English); }

TEST(CanvasView, EveryCardIsTallAndWideEnoughForItsTexts) {
    std::vector<sl::ScreenNode> screens{local_node_at({}), peer_node(5, {.x = 1920, .w = 1280, .h = 720}),
                                        peer_node(6, {.x = -800, .w = 800, .h = 600, .scale_milli = 2000})};
    screens[1].label = "A rather long machine name for the card";
    const CanvasView view = compute_canvas_view(screens, english());
    for (const auto& n : screens) {
        const CanvasRect r = screen_card_rect(view, n);
        EXPECT_GE(r.height, 110.0f - 1e-3f) << n.label;
        EXPECT_GE(r.width + 1e-3f, estimate_text_width(n.label, 12) + 62) << n.label;
        EXPECT_GE(r.width + 1e-3f, estimate_text_width(screen_size_text(n), 9) + 28) << n.label;
    }
}

TEST(CanvasView, WithoutALocalScreenTheReferenceIsFullHd) {
    // Large enough that the reference scale, not the card minimum, decides.
    const std::vector<sl::ScreenNode> screens{peer_node(5, {.w = 3840, .h = 2160})};
    EXPECT_FLOAT_EQ(compute_canvas_view(screens, english()).scale, 150.0f / 1920.0f);
    const std::vector<sl::ScreenNode> with_local{local_node_at({.w = 3840, .h = 2160}), peer_node(5, {.x = 3840, .w = 3840, .h = 2160})};
    EXPECT_FLOAT_EQ(compute_canvas_view(with_local, english()).scale, 110.0f / 2160.0f);
    EXPECT_EQ(compute_canvas_view({}, english()), (CanvasView{0, 0, compute_canvas_view({}, english()).scale}));
}

TEST(CanvasView, ContentWiderThanTheAreaStartsAtTheLeftMargin) {
    std::vector<sl::ScreenNode> screens{local_node_at({})};
    for (std::uint8_t i = 1; i <= 4; ++i) screens.push_back(peer_node(i, {.x = -1920 * i}));
    const CanvasView view = compute_canvas_view(screens, english());
    EXPECT_FLOAT_EQ(screen_card_rect(view, screens[4]).left, 12.0f);
    // A narrow layout is centred instead.
    const std::vector<sl::ScreenNode> one{local_node_at({})};
    const CanvasView centred = compute_canvas_view(one, english());
    const CanvasRect r = screen_card_rect(centred, one[0]);
    EXPECT_FLOAT_EQ(r.left + r.width / 2, 250.0f);
    EXPECT_FLOAT_EQ(r.top + r.height / 2, 190.0f);
}

TEST(CanvasView, AnUnlabelledLocalCardIsNamedKorvaneDeviceButMeasuredAsThisDevice) {
    auto unnamed = local_node_at({});
    unnamed.label = "  ";
    auto named = unnamed;
    named.label = "This Device";
    const std::vector<sl::ScreenNode> a{unnamed}, b{named};
    EXPECT_EQ(compute_canvas_view(a, english()), compute_canvas_view(b, english()));
    EXPECT_EQ(build_screen_cards(a, compute_canvas_view(a, english()), {}, {}, {}, "10.0.0.2")[0].name, "Korvane Device");
    auto peer = peer_node(9, {});
    peer.label = "";
    EXPECT_EQ(screen_cards_without_devices(std::vector{peer}, {}, "")[0].name, "192.168.1.9:19877");
}

TEST(ScreenCards, FieldsBadgesAndDevices) {
    std::vector<sl::ScreenNode> screens{local_node_at({.device_id = "me"}),
                                        peer_node(5, {.x = 1920, .online = false, .enabled = false, .device_id = "p"})};
    const std::vector<core_ipc::CoreInputMachine> machines{
        {"me", "Desk", true,
         {{"k1", "Keys", protocol::InputDeviceKind::Keyboard, true}, {"m1", "Mouse 1", protocol::InputDeviceKind::Mouse, false}}},
        {"p", "Laptop", false, {{"k2", "Pad keys", protocol::InputDeviceKind::Keyboard, false}}},
    };
    // The peer is both the focus and the input source: current only.
    auto cards = build_screen_cards(screens, CanvasView{10, 20, 0.1f}, machines, std::string("p"), std::string("p"), "10.0.0.2");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].address, "10.0.0.2");
    EXPECT_EQ(cards[0].key, "device:me");
    EXPECT_FALSE(cards[0].removable);
    EXPECT_FALSE(cards[0].is_current);
    EXPECT_TRUE(cards[1].is_current);
    EXPECT_FALSE(cards[1].is_source);
    EXPECT_EQ(cards[1].address, "192.168.1.5:19877");
    EXPECT_EQ(cards[1].position_text, "(1920, 0)");
    EXPECT_EQ(cards[1].size_text, "1920x1080 DPI 1.00x");
    EXPECT_EQ(cards[1].state_text, "offline / stopped");
    EXPECT_FLOAT_EQ(cards[1].x, 1920 * 0.1f + 10);
    EXPECT_FLOAT_EQ(cards[1].y, 20);
    EXPECT_FLOAT_EQ(cards[1].width, 192);
    EXPECT_EQ(cards[0].keyboards, (std::vector<InputDeviceRowData>{{"k1", "Keyboard", "Keys", "Desk", "me", true}}));
    EXPECT_EQ(cards[0].mice, (std::vector<InputDeviceRowData>{{"m1", "Mouse", "Mouse 1", "Desk", "me", false}}));
    EXPECT_TRUE(cards[1].mice.empty());
    // Different focus and source: one badge each.
    cards = build_screen_cards(screens, {}, machines, std::string("me"), std::string("p"), "");
    EXPECT_TRUE(cards[0].is_current);
    EXPECT_TRUE(cards[1].is_source);
    EXPECT_EQ(all_input_device_rows(machines).size(), 3u);
}

TEST(ScreenCards, ADeviceIsFoundByItsIdWhereverItsNodesAre) {
    // Nodes of one device share its key, so whichever of them is chosen, all of them show the badge.
    const std::vector<sl::ScreenNode> screens{peer_node(1, {.online = false, .device_id = "d"}),
                                              peer_node(2, {.device_id = "d"}), peer_node(3, {.device_id = "e"})};
    EXPECT_EQ(node_key_for_device(screens, std::string("d"), std::nullopt), "device:d");
    const auto cards = build_screen_cards(screens, {}, {}, std::string("d"), std::nullopt, "");
    EXPECT_TRUE(cards[0].is_current && cards[1].is_current && !cards[2].is_current);
    EXPECT_FALSE(node_key_for_device(screens, std::string("  "), std::nullopt));
    EXPECT_FALSE(node_key_for_device(screens, std::nullopt, std::nullopt));
    EXPECT_FALSE(node_key_for_device(screens, std::string("d"), std::string("d")));
    EXPECT_FALSE(node_key_for_device(screens, std::string("x"), std::nullopt));
}

TEST(RecentMachines, RemovedBeforeRecentNeverInTheLayoutAtMostTen) {
    sl::ScreenLayout layout;
    layout.screens = {local_node_at({}), peer_node(1, {.x = 1920})};
    layout.deleted = {peer_node(2, {}), peer_node(1, {})};
    for (std::uint8_t i = 3; i < 15; ++i) layout.recent.push_back(peer_node(i, {}));
    layout.recent.push_back(peer_node(2, {}));
    const auto rows = recent_machine_rows(layout);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].node_key, "addr:192.168.1.2:19877");
    EXPECT_EQ(rows[1].node_key, "addr:192.168.1.3:19877");
    EXPECT_EQ(rows[9].node_key, "addr:192.168.1.11:19877");
    EXPECT_EQ(rows[0].name, "192.168.1.2:19877");
    EXPECT_EQ(rows[0].detail, "192.168.1.2:19877\n192.168.1.2:19877  online\n1920x1080 scale=1.00  pos=(0, 0)\nshared");
}

TEST(Selection, TheSelectedMachinePropertiesComeFromTheNode) {
    MainWindow w;
    auto n = peer_node(5, {.online = false, .device_id = "p"});
    n.label = " ";
    select_screen(w, n, "10.0.0.2");
    EXPECT_EQ(w.selected_machine_key(), "device:p");
    EXPECT_EQ(w.selected_machine_device_id(), "p");
    EXPECT_EQ(w.selected_machine_name(), "192.168.1.5:19877");
    EXPECT_EQ(w.selected_machine_address(), "192.168.1.5:19877");
    EXPECT_EQ(w.selected_machine_status_text(), "offline / shared");
    EXPECT_TRUE(w.selected_machine_sharing());
    EXPECT_FALSE(w.selected_machine_online());
    select_screen(w, local_node_at({}), "10.0.0.2");
    EXPECT_EQ(w.selected_machine_address(), "10.0.0.2");
    EXPECT_EQ(w.selected_machine_device_id(), "");
}

}  // namespace
}  // namespace korvane
