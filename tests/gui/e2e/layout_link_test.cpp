// The GUI in this process as machine 1's GUI, over three real cores on simulated machines joined by
// manual connects. Its starter refuses to start a core: machine 1's core is the harness's. The canvas
// shows the three machines with their devices, a card dragged on machine 1 arrives in machine 3's
// plane, and a machine removed from the layout comes back when restored.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <array>
#include <thread>

#include "config/paths.hpp"
#include "core_files.hpp"
#include "glent_app/canvas.hpp"
#include "glent_app/run_gui.hpp"
#include "gui_support.hpp"
#include "simulated_machines.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
namespace sl = screen_layout;
using namespace std::chrono_literals;
using core_ipc::CoreStatus;

const fs::path kBin = fs::path(KORVANE_BINARY_DIR) / "bin";

const sl::ScreenNode* node_of(const sl::ScreenLayout& l, const std::string& device) {
    auto it = std::ranges::find_if(l.screens, [&](const auto& n) { return n.device_id == device; });
    return it == l.screens.end() ? nullptr : &*it;
}

std::string screens_text(const sl::ScreenLayout& l) {
    std::string out;
    for (const auto& n : l.screens) {
        out += " [" + n.device_id.value_or("?").substr(0, 8) + " " + std::to_string(n.x) + "," + std::to_string(n.y) + "]";
    }
    return out;
}

// Machine 1's GUI, in this process: the real system facts, but no core is ever started here.
std::unique_ptr<glent_app::GuiSession> start_gui() {
    glent_app::GuiRunOptions options;
    options.core = glent_app::real_core_system();
    options.core.current_exe = []() -> Result<fs::path> { return kBin / "korvane"; };
    options.core.start_core = glent_app::refuse_core_start;
    options.local_address = [] { return std::string("10.77.0.1"); };
    auto s = glent_app::GuiSession::start(std::move(options));
    EXPECT_TRUE(s) << (s ? "" : s.error().text);
    return s ? std::move(*s) : nullptr;
}

TEST(LayoutLink, TheCanvasShowsThreeMachinesAndItsEditsReachTheOthers) {
    test::SimulatedMachines m(3);
    std::string device_of[4];
    for (int i = 1; i <= 3; ++i) {
        auto id = m.start_sharing(i, "canvas", "secret");
        ASSERT_TRUE(id);
        device_of[i] = *id;
    }
    for (int peer : {2, 3}) {
        const auto addr = m.listen_addr(peer);
        m.as_machine(1, [&] { return test::write_command(core_ipc::ManualConnect{addr, std::nullopt}); });
    }
    // Machine 1's sharing goes on now, as its GUI asks when it starts, so that the GUI's start changes
    // no sharing stamp. A peer answers a changed sharing state with its own layout, and a layout from
    // another source wins whenever it arrives: an answer landing after the card drag undoes the drag.
    m.as_machine(1, [] { return test::write_command(core_ipc::SetSharing{true}); });
    // Settled: both peers hold machine 1's sharing state (their answers are out) and machine 1's layout
    // has stopped moving.
    const auto peers_hold_sharing = [&](const CoreStatus& own) {
        const auto* local = node_of(own.layout, device_of[1]);
        if (!local || !local->online || !local->enabled) return false;
        return std::ranges::all_of(std::array{2, 3}, [&](int peer) {
            auto s = m.status_of(peer);
            const auto* seen = s ? node_of(s->layout, device_of[1]) : nullptr;
            return seen && seen->enabled && seen->enabled_version == local->enabled_version &&
                   seen->enabled_source_id == local->enabled_source_id;
        });
    };
    ASSERT_TRUE(test::within(30s, [&] {
        auto a = m.status_of(1);
        if (!a || !node_of(a->layout, device_of[2]) || !node_of(a->layout, device_of[3])) return false;
        if (!peers_hold_sharing(*a)) return false;
        std::this_thread::sleep_for(1500ms);
        auto b = m.status_of(1);
        return b && b->layout == a->layout;
    })) << m.log(1) << "\n--- machine 2:\n" << m.log(2) << "\n--- machine 3:\n" << m.log(3);

    m.as_machine(1, [&] {
        auto session = start_gui();
        ASSERT_TRUE(session);
        auto& w = session->main_window();
        ASSERT_TRUE(test::pump_until([&] { return w.screen_cards_model()->rowCount() == 3; }, 10s))
            << w.screen_cards_model()->rowCount();
        const auto status = session->gui_state().with([](glent_app::GuiStateFields& f) { return f.last_status; });
        ASSERT_TRUE(status);
        const auto cards = w.screen_cards_model()->rows();
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const auto& node = status->layout.screens[i];
            EXPECT_EQ(cards[i].keyboards, glent_app::device_rows_of_kind(node, status->machines, protocol::InputDeviceKind::Keyboard));
            EXPECT_EQ(cards[i].mice, glent_app::device_rows_of_kind(node, status->machines, protocol::InputDeviceKind::Mouse));
        }
        EXPECT_EQ(status->machines.size(), 3u);

        // Machine 3's card, dragged far to the left of everything: it settles at the left edge.
        const std::string key3 = "device:" + device_of[3];
        auto card3 = std::ranges::find_if(cards, [&](const auto& c) { return c.key.toStdString() == key3; });
        ASSERT_NE(card3, cards.end());
        QMetaObject::invokeMethod(&w, "layout_pointer_pressed", Q_ARG(float, card3->x + 5), Q_ARG(float, card3->y + 5),
                                  Q_ARG(float, 0), Q_ARG(float, 0), Q_ARG(int, 1));
        ASSERT_TRUE(w.drag_active());
        QMetaObject::invokeMethod(&w, "screen_drag_dropped", Q_ARG(QString, QString::fromStdString(key3)),
                                  Q_ARG(float, -400), Q_ARG(float, 0));
        const auto edited = session->gui_state().with([](glent_app::GuiStateFields& f) { return f.last_status->layout; });
        const auto* e1 = node_of(edited, device_of[1]);
        const auto* e3 = node_of(edited, device_of[3]);
        ASSERT_TRUE(e1 && e3);
        const auto dx = e3->x - e1->x, dy = e3->y - e1->y;
        const auto *b1 = node_of(status->layout, device_of[1]), *b3 = node_of(status->layout, device_of[3]);
        ASSERT_TRUE(b1 && b3);
        EXPECT_NE(std::pair(dx, dy), std::pair(b3->x - b1->x, b3->y - b1->y)) << screens_text(edited);
        const auto same_offset = [&](const CoreStatus& s) {
            const auto *n1 = node_of(s.layout, device_of[1]), *n3 = node_of(s.layout, device_of[3]);
            return n1 && n3 && n3->x - n1->x == dx && n3->y - n1->y == dy;
        };
        std::optional<CoreStatus> third;
        test::within(15s, [&] {
            third = m.status_of(3);
            return third && same_offset(*third);
        });
        EXPECT_TRUE(third && same_offset(*third))
            << "edited:" << screens_text(edited) << " machine 3:" << (third ? screens_text(third->layout) : "none")
            << "\n--- machine 1:\n" << m.log(1) << "\n--- machine 3:\n" << m.log(3);

        // Removed: gone from the cards and listed as recent; restored: back.
        QMetaObject::invokeMethod(&w, "remove_machine", Q_ARG(QString, QString::fromStdString(key3)));
        EXPECT_TRUE(test::pump_until([&] {
            return w.screen_cards_model()->rowCount() == 2 && w.has_recent_connections() &&
                   w.recent_connections_model()->rows().front().node_key.toStdString() == key3;
        }, 10s)) << m.log(1);
        QMetaObject::invokeMethod(&w, "restore_machine", Q_ARG(QString, QString::fromStdString(key3)));
        EXPECT_TRUE(test::pump_until([&] {
            const auto rows = w.screen_cards_model()->rows();
            return std::ranges::any_of(rows, [&](const auto& c) { return c.key.toStdString() == key3; });
        }, 10s)) << m.log(1);
        session->finish();
    });
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(m.stop(i));
}

}  // namespace
}  // namespace korvane
