// Three real cores on simulated machines in a line: the bridge ports of machines 1 and 3 are
// isolated, so they reach machine 2 only and never each other. Connected by manual connect commands,
// a layout the GUI applies on machine 1 reaches machine 3 through machine 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core_files.hpp"
#include "simulated_machines.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using core_ipc::CoreStatus;

const screen_layout::ScreenNode* node_of(const CoreStatus& s, const std::string& device) {
    auto it = std::ranges::find_if(s.layout.screens, [&](const auto& n) { return n.device_id == device; });
    return it == s.layout.screens.end() ? nullptr : &*it;
}

std::string screens_text(const CoreStatus& s) {
    std::string out = "version " + std::to_string(s.layout.layout_version) + " source " +
                      std::to_string(s.layout.layout_source_id) + ":";
    for (const auto& n : s.layout.screens) {
        out += " [" + n.device_id.value_or("?").substr(0, 8) + " x=" + std::to_string(n.x) + " y=" + std::to_string(n.y) +
               " w=" + std::to_string(n.w) + " g=" + std::to_string(n.geometry_version) + "/" +
               std::to_string(n.geometry_source_id) + "]";
    }
    return out;
}

TEST(MeshLine, ALayoutAppliedAtOneEndShowsUpAtTheOther) {
    test::SimulatedMachines m(3);
    ASSERT_TRUE(m.harness({"isolate", "1"}));
    ASSERT_TRUE(m.harness({"isolate", "3"}));
    // Discovery's port is held on every machine: the manual connects alone make the line.
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(m.harness({"hold-udp", std::to_string(i), "19876"}));
    std::string device_of[4];
    for (int i = 1; i <= 3; ++i) {
        auto id = m.start_sharing(i, "line", "secret");
        ASSERT_TRUE(id);
        device_of[i] = *id;
    }

    const auto middle = m.listen_addr(2);
    for (int end : {1, 3}) {
        m.as_machine(end, [&] { return test::write_command(core_ipc::ManualConnect{middle, std::nullopt}); });
    }
    for (int end : {1, 3}) EXPECT_TRUE(m.log_eventually_has(end, ", m2) authenticated via ")) << m.log(end);
    // The ends never meet.
    EXPECT_EQ(m.log(1).find(", m3) authenticated via "), std::string::npos) << m.log(1);

    // Once machine 1 knows all three screens (machine 3's only through machine 2), its GUI lines them
    // up right to left: 1, then 2 left of it, then 3 left of that. With nothing overlapping or apart,
    // no core has anything to compact, so every plane shows the same arrangement.
    // The edit waits for the greetings' layouts to settle, as a user's would: a layout from another
    // source wins whatever its age, so one still in flight would undo it.
    const auto knows_all = [&](const CoreStatus& s) { return node_of(s, device_of[2]) && node_of(s, device_of[3]); };
    std::optional<CoreStatus> before;
    ASSERT_TRUE(test::within(20s, [&] {
        auto now = m.as_machine(1, [] { return test::read_status(); });
        if (!now || !knows_all(*now)) return false;
        std::this_thread::sleep_for(1500ms);
        auto later = m.as_machine(1, [] { return test::read_status(); });
        before = later;
        return later && later->layout == now->layout;
    })) << m.log(1);
    auto layout = before->layout;
    const auto mutable_node = [&](int i) {
        return std::ranges::find_if(layout.screens, [&](const auto& n) { return n.device_id == device_of[i]; });
    };
    const auto width = [](const screen_layout::ScreenNode& n) {
        return static_cast<std::int32_t>(n.w * 1000 / n.scale_milli);
    };
    auto own = mutable_node(1);
    ASSERT_NE(own, layout.screens.end());
    std::int32_t x = own->x;
    for (int i : {2, 3}) {
        auto n = mutable_node(i);
        x -= width(*n);
        n->x = x;
        n->y = own->y;
    }
    m.as_machine(1, [&] { return test::write_command(core_ipc::ApplyScreenLayout{layout}); });

    const auto lined_up = [&](const CoreStatus& s) {
        const auto *first = node_of(s, device_of[1]), *mid = node_of(s, device_of[2]), *last = node_of(s, device_of[3]);
        return first && mid && last && mid->x + width(*mid) == first->x && last->x + width(*last) == mid->x &&
               mid->y == first->y && last->y == first->y;
    };
    for (int i : {1, 3}) {
        auto s = m.as_machine(i, [&] { return test::wait_for_status(lined_up, 15s); });
        ASSERT_TRUE(s && lined_up(*s)) << "machine " << i << ": " << (s ? screens_text(*s) : "no status") << "\n"
                                       << m.log(i) << "\n--- machine 2:\n" << m.log(2);
        if (i != 3) continue;
        // Filed under the origin's own address, not the relay's and not a loopback one.
        const auto* origin = screen_layout::peer_addr(node_of(*s, device_of[1])->id);
        ASSERT_TRUE(origin);
        EXPECT_EQ(*origin, m.listen_addr(1));
    }

    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(m.stop(i));
}

}  // namespace
}  // namespace korvane
