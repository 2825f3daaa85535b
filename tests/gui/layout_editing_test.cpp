// Editing the screen layout from the canvas: where a dropped card settles, where a restored machine
// goes, and the handlers behind the canvas's callbacks with what they save and send to the core.
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "glent_app/canvas.hpp"
#include "glent_app/layout_edit.hpp"
#include "glent_app/layout_handlers.hpp"
#include "glent_app/settle.hpp"
#include "glent_app/status_view.hpp"
#include "gui_support.hpp"
#include "screen_layout/storage.hpp"
#include "screen_layout_fixtures.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane {
namespace {

namespace sl = screen_layout;
using namespace glent_app;
using namespace std::chrono_literals;
using test::local_node_at;
using test::peer_node;

struct Pos {
    std::int32_t x, y;
    friend bool operator==(const Pos&, const Pos&) = default;
};
std::ostream& operator<<(std::ostream& o, const Pos& p) { return o << "(" << p.x << ", " << p.y << ")"; }

std::vector<Pos> positions(const sl::ScreenLayout& l) {
    std::vector<Pos> out;
    for (const auto& n : l.screens) out.push_back({n.x, n.y});
    return out;
}

TEST(Settle, DroppedCardsEndEdgeToEdge) {
    struct Case {
        const char* name;
        std::vector<sl::ScreenNode> screens;
        std::size_t moved;
        std::vector<Pos> expected;
    };
    const test::NodeSpec square{.w = 1000, .h = 1000};
    const Case cases[] = {
        {"the nearest side that does not cover the Local card",
         {local_node_at({}), peer_node(5, {.x = 2000, .y = 100})}, 1, {{0, 0}, {1920, 0}}},
        {"a drop far away snaps next to the nearest card",
         {local_node_at({}), peer_node(5, {.x = 1920}), peer_node(6, {.x = 9000})}, 2, {{0, 0}, {1920, 0}, {3840, 0}}},
        {"the Local card is not snapped; the others come back around it",
         {local_node_at({.x = 5000}), peer_node(5, {.x = 1920})}, 0, {{5000, 0}, {3080, 0}}},
        {"equal distances: the smaller |y| wins",
         {local_node_at(square), peer_node(5, {.x = 500, .y = 500, .w = 1000, .h = 1000})}, 1, {{0, 0}, {1000, 0}}},
        {"a single Local card stays", {local_node_at({.x = 3, .y = 4})}, 0, {{3, 4}}},
        {"without a Local card the first generated of equal candidates wins",
         {peer_node(1, {}), peer_node(2, {})}, 1, {{0, 0}, {0, 1080}}},
    };
    ManualClock clock;
    for (const auto& c : cases) {
        sl::ScreenLayout layout;
        layout.screens = c.screens;
        const auto before = layout;
        settle_screen_layout(layout, layout.screens[c.moved].id, clock);
        EXPECT_EQ(positions(layout), c.expected) << c.name;
        for (std::size_t i = 0; i < layout.screens.size(); ++i) {
            const bool moved = layout.screens[i].x != before.screens[i].x || layout.screens[i].y != before.screens[i].y;
            EXPECT_EQ(layout.screens[i].geometry_version != before.screens[i].geometry_version, moved) << c.name << " " << i;
        }
    }
}

TEST(Settle, CardsLeftOverlappingAreCompactedAndEveryStepIsLogged) {
    // No Local card: the nearest side is the third card's top, which is where the card lies already,
    // on top of the first.
    sl::ScreenLayout layout;
    layout.screens = {peer_node(1, {}), peer_node(2, {}), peer_node(3, {.y = 1080})};
    test::LogRecorder logs;
    settle_screen_layout(layout, layout.screens[1].id);
    EXPECT_EQ(positions(layout)[1], (Pos{0, 0}));
    EXPECT_TRUE(logs.contains("[layout:settle] begin id=Peer(192.168.1.2:19877) label=192.168.1.2:19877 pos=(0, 0) "
                              "raw=1920x1080 scale_milli=1000 layout=1920x1080 visual=1920.000x1080.000"));
    EXPECT_TRUE(logs.contains("[layout:settle] snap-selected id=Peer(192.168.1.2:19877) pos=(0, 0)"));
    EXPECT_TRUE(logs.contains("[layout:settle] after-resolve id=Peer(192.168.1.2:19877) changed=false overlaps=true detached=false"));
    EXPECT_TRUE(logs.contains("[layout:settle] compact-needed id=Peer(192.168.1.2:19877)"));
    EXPECT_EQ(logs.count("[layout:settle] final-card "), 3u);

    // With a Local card nothing is left cut off, and the resolve phase logs its choices.
    sl::ScreenLayout with_local;
    with_local.screens = {local_node_at({}), peer_node(5, {.x = 1920}), peer_node(6, {.x = 9000})};
    test::LogRecorder more;
    settle_screen_layout(with_local, with_local.screens[2].id);
    EXPECT_TRUE(more.contains("[layout:resolve] place id=Peer(192.168.1.5:19877) label=192.168.1.5:19877 old=(1920, 0) "
                              "new=(1920, 0) size=1920x1080 placed_count=2"));
    EXPECT_FALSE(more.contains("compact-needed"));
}

TEST(Restore, AMachineGoesNextToTheLocalScreenWhereNothingIs) {
    sl::ScreenLayout layout;
    layout.screens = {local_node_at({}), peer_node(5, {.x = 1920})};
    const auto r = peer_node(6, {.x = 70000});
    // Around the Local screen first; (0, 0) beside the peer is nearest but covers the Local screen.
    EXPECT_EQ(restore_position(layout, r), (sl::ScreenPoint{0, 1080}));
    layout.screens.erase(layout.screens.begin());
    EXPECT_EQ(restore_position(layout, r), (sl::ScreenPoint{70000, 0}));
}

struct Editing : ::testing::Test {
    test::IsolatedHome home;
    ManualClock clock;
    MainWindow w;
    std::shared_ptr<GuiState> state = std::make_shared<GuiState>(config::AppConfig{});
    LayoutEditor editor{&w, state, LayoutEditDeps{clock, [] { return std::string("10.0.0.2"); }}};

    void SetUp() override {
        CoreStatusSnapshot s;
        s.sharing_enabled = true;
        s.layout.screens = {local_node_at({.device_id = "me"}), peer_node(5, {.x = 1920, .device_id = "p5"})};
        set_status(s);
    }
    void set_status(const CoreStatusSnapshot& s) {
        state->with([&](GuiStateFields& f) { f.last_status = s; });
    }
    sl::ScreenLayout editing() { return state->with([](GuiStateFields& f) { return f.last_status->layout; }); }
    GuiStateFields fields() { return state->with([](GuiStateFields& f) { return f; }); }

    // The layouts sent to the core, in order, and the other commands.
    std::vector<sl::ScreenLayout> sent_layouts(std::vector<core_ipc::CoreCommand>* others = nullptr) {
        std::vector<sl::ScreenLayout> out;
        for (auto& c : test::take_core_commands()) {
            if (auto* a = std::get_if<core_ipc::ApplyScreenLayout>(&c)) out.push_back(a->layout);
            else if (others) others->push_back(c);
        }
        return out;
    }
    CanvasRect card(std::size_t i) {
        auto l = editing();
        return screen_card_rect(compute_canvas_view(l.screens, window_texts(w)), l.screens[i]);
    }
    void press(float x, float y, int button = 1, float ox = 100, float oy = 200) {
        editor.pointer_pressed(LayoutPointerEvent{x, y, ox, oy, button});
    }
    std::optional<sl::ScreenLayout> stored_layout() {
        auto bytes = read_file(*config::screen_layout_path());
        if (!bytes) return std::nullopt;
        return sl::decode_stored_screen_layout(*bytes);
    }
};

TEST_F(Editing, ASecondaryPressOrAGearPressOpensTheMachine) {
    const CanvasRect peer = card(1);
    press(peer.left + 5, peer.top + peer.height - 5, 2, 2, 10);
    EXPECT_TRUE(w.input_devices_open());
    EXPECT_EQ(w.selected_machine_key(), "device:p5");
    EXPECT_FLOAT_EQ(w.input_devices_anchor_x(), 16);
    EXPECT_FLOAT_EQ(w.input_devices_anchor_y(), 52);
    EXPECT_FALSE(fields().pointer_drag_node);

    const CanvasRect local = card(0);
    press(local.left + local.width - 20, local.top + 20, 1, 100, 200);
    EXPECT_TRUE(w.input_devices_open());
    EXPECT_EQ(w.selected_machine_key(), "device:me");
    EXPECT_FLOAT_EQ(w.input_devices_anchor_x(), 108);
    EXPECT_FLOAT_EQ(w.input_devices_anchor_y(), 208);

    // Between the cards: the popup flag and any drag state go.
    press(1, 1);
    EXPECT_FALSE(w.input_devices_open());
    EXPECT_FALSE(w.drag_active());
    EXPECT_TRUE(sent_layouts().empty());
}

// The gear square is where the card draws its gear: from 38 to 14 px left of the card's right edge and
// from 8 to 32 px below its top, edges included. A primary press there opens the machine; beside it,
// a drag starts.
TEST_F(Editing, APrimaryPressOpensTheMachineExactlyOnTheDrawnGear) {
    struct Case {
        float from_right, from_top;
        bool opens;
    };
    for (const Case c : {Case{38, 8, true}, Case{37, 20, true}, Case{14, 32, true}, Case{26, 20, true},
                         Case{39, 20, false}, Case{13, 20, false}, Case{10, 20, false}, Case{26, 7, false},
                         Case{26, 33, false}}) {
        const CanvasRect peer = card(1);
        press(peer.left + peer.width - c.from_right, peer.top + c.from_top);
        EXPECT_EQ(w.input_devices_open(), c.opens) << c.from_right << " " << c.from_top;
        EXPECT_EQ(w.drag_active(), !c.opens) << c.from_right << " " << c.from_top;
        press(1, 1);
    }
}

TEST_F(Editing, WhereTwoCardsOverlapTheLaterOneIsHit) {
    auto s = fields().last_status.value();
    s.layout.screens.push_back(peer_node(6, {.x = 1920, .device_id = "p6"}));
    set_status(s);
    const CanvasRect c = card(1);
    press(c.left + 10, c.top + c.height / 2);
    EXPECT_TRUE(w.drag_active());
    EXPECT_EQ(w.drag_node_key(), "device:p6");
}

TEST_F(Editing, APointerDragMovesWithoutSnappingAndTheReleaseSettlesSavesAndSendsOnce) {
    const CanvasRect c = card(1);
    const CanvasView view = compute_canvas_view(editing().screens, window_texts(w));
    press(c.left + 10, c.top + 10);
    EXPECT_TRUE(w.drag_active());
    EXPECT_EQ(w.drag_node_key(), "device:p5");
    ASSERT_TRUE(fields().pointer_drag_active);
    // 300 layout units right, 200 down: unsnapped while moving.
    editor.pointer_moved(c.left + 10 + 300 * view.scale, c.top + 10 + 200 * view.scale);
    EXPECT_EQ(positions(editing())[1], (Pos{2220, 200}));
    EXPECT_EQ(w.screen_cards_model()->rows()[1].position_text, "(2220, 200)");
    EXPECT_TRUE(sent_layouts().empty());

    editor.pointer_released();
    auto sent = sent_layouts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(positions(sent[0])[1], (Pos{1920, 0}));
    EXPECT_EQ(stored_layout(), sent[0]);
    EXPECT_EQ(editing(), sent[0]);
    const auto f = fields();
    EXPECT_FALSE(f.pointer_drag_active);
    EXPECT_FALSE(f.pointer_drag_node);
    EXPECT_FALSE(f.drag_guard_since);
    EXPECT_TRUE(f.drag_starts.empty());
}

TEST_F(Editing, ACardDragWhoseFirstEventIsTheDropStillCommits) {
    const float scale = compute_canvas_view(editing().screens, window_texts(w)).scale;
    editor.drag_dropped(DraggedScreenEvent{"device:p5", -2 * 1920 * scale, 0});
    auto sent = sent_layouts();
    ASSERT_EQ(sent.size(), 1u);
    // Dropped on the Local card's left: it lands beside it there.
    EXPECT_EQ(positions(sent[0])[1], (Pos{-1920, 0}));
    EXPECT_TRUE(fields().drag_starts.empty());
}

TEST_F(Editing, AMovingCardDragPreviewsAndADropAfterAPressEndsThePointerDragToo) {
    const CanvasRect c = card(1);
    press(c.left + 10, c.top + 10);
    editor.drag_started("device:p5");
    editor.drag_moved(DraggedScreenEvent{"device:p5", 0, 50});
    EXPECT_TRUE(sent_layouts().empty());
    EXPECT_TRUE(fields().pointer_drag_active);
    editor.drag_dropped(DraggedScreenEvent{"device:p5", 0, 50});
    EXPECT_EQ(sent_layouts().size(), 1u);
    const auto f = fields();
    EXPECT_FALSE(f.pointer_drag_node);
    EXPECT_FALSE(f.pointer_drag_active);
    // The next status finds no drag left over, so there is no stale-guard warning.
    test::LogRecorder logs;
    StatusEnv env;
    env.clock = clock;
    env.local_address = [] { return std::string("10.0.0.2"); };
    apply_core_status(&w, *state, StatusDelivery{fields().last_status, {}, {}}, env);
    EXPECT_FALSE(logs.contains("clearing stale drag guard"));
}

TEST_F(Editing, RemovingPutsAPeerFirstInBothListsAndNeverTakesTheLocalScreen) {
    editor.remove_machine("device:me");
    editor.remove_machine("device:nobody");
    EXPECT_TRUE(sent_layouts().empty());

    auto s = fields().last_status.value();
    for (std::uint8_t i = 10; i < 20; ++i) {
        s.layout.recent.push_back(peer_node(i, {}));
        s.layout.deleted.push_back(peer_node(i, {}));
    }
    s.layout.recent.insert(s.layout.recent.begin() + 3, peer_node(5, {.device_id = "p5"}));
    set_status(s);
    editor.remove_machine("device:p5");
    auto sent = sent_layouts();
    ASSERT_EQ(sent.size(), 1u);
    const auto& l = sent[0];
    EXPECT_EQ(l.screens.size(), 1u);
    for (const auto* list : {&l.recent, &l.deleted}) {
        ASSERT_EQ(list->size(), 10u);
        EXPECT_EQ(sl::screen_node_key(list->front()), "device:p5");
        EXPECT_EQ(std::count_if(list->begin(), list->end(), [](const auto& n) { return n.device_id == "p5"; }), 1);
    }
    EXPECT_GT(l.deleted.front().geometry_version, 1u);
}

TEST_F(Editing, RestoringTakesFromTheRemovedFirstAndPlacesOnlyWhatIsMissing) {
    auto s = fields().last_status.value();
    s.layout.deleted = {peer_node(6, {.x = 70000, .device_id = "p6"}), peer_node(5, {.device_id = "p5"})};
    s.layout.recent = {peer_node(7, {.x = 123, .device_id = "p7"})};
    set_status(s);

    editor.restore_machine("device:p6");
    auto sent = sent_layouts();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].screens.size(), 3u);
    EXPECT_EQ(positions(sent[0])[2], (Pos{0, 1080}));
    // The copy of p5 in the removed list goes too: that machine is in the layout.
    EXPECT_TRUE(sent[0].deleted.empty());

    // Already in the layout: only taken out of the removed list, and still sent.
    editor.restore_machine("device:p5");
    sent = sent_layouts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].screens.size(), 2u);
    EXPECT_EQ(sent[0].deleted.size(), 1u);

    // From the recent list, which keeps it.
    editor.restore_machine("device:p7");
    sent = sent_layouts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].screens.size(), 3u);
    EXPECT_EQ(sent[0].recent.size(), 1u);

    editor.restore_machine("device:unknown");
    EXPECT_TRUE(sent_layouts().empty());
}

TEST_F(Editing, CompactingACompactLayoutSendsNothing) {
    editor.compact();
    EXPECT_TRUE(sent_layouts().empty());
    auto s = fields().last_status.value();
    s.layout.screens[1].x = 5000;
    set_status(s);
    editor.compact();
    auto sent = sent_layouts();
    ASSERT_EQ(sent.size(), 1u);
    // Compaction prefers the side nearest the Local screen's centre: below it.
    EXPECT_EQ(positions(sent[0])[1], (Pos{0, 1080}));
}

TEST_F(Editing, SharingPerMachine) {
    std::vector<core_ipc::CoreCommand> others;
    editor.set_machine_sharing("device:p5", true);  // already on
    EXPECT_TRUE(sent_layouts(&others).empty());
    EXPECT_TRUE(others.empty());

    editor.set_machine_sharing("device:p5", false);
    auto sent = sent_layouts(&others);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].screens[1].enabled);
    EXPECT_TRUE(others.empty());

    editor.set_machine_sharing("device:me", false);
    sent = sent_layouts(&others);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].screens[0].enabled);
    EXPECT_EQ(others, (std::vector<core_ipc::CoreCommand>{core_ipc::SetSharing{false}}));
    EXPECT_FALSE(w.sharing_enabled());
    EXPECT_EQ(w.sharing_button_text(), "Share Input");
    const auto f = fields();
    EXPECT_FALSE(f.desired_sharing);
    EXPECT_TRUE(f.pending_sharing_since);
}

TEST_F(Editing, WithoutAStatusNothingHappens) {
    state->with([](GuiStateFields& f) { f.last_status.reset(); });
    press(100, 100);
    editor.pointer_moved(120, 120);
    editor.pointer_released();
    editor.drag_dropped(DraggedScreenEvent{"device:p5", 10, 10});
    editor.compact();
    editor.remove_machine("device:p5");
    editor.restore_machine("device:p5");
    editor.set_machine_sharing("device:p5", false);
    EXPECT_TRUE(test::take_core_commands().empty());
}

TEST(LayoutCoordinate, RoundsHalvesAwayFromZeroAndSaturates) {
    EXPECT_EQ(layout_coordinate(2.5f), 3);
    EXPECT_EQ(layout_coordinate(-2.5f), -3);
    EXPECT_EQ(layout_coordinate(2.49f), 2);
    EXPECT_EQ(layout_coordinate(std::nanf("")), 0);
    EXPECT_EQ(layout_coordinate(1e12f), INT32_MAX);
    EXPECT_EQ(layout_coordinate(-1e12f), INT32_MIN);
}

}  // namespace
}  // namespace korvane
