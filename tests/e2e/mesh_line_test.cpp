// Three real cores on simulated machines in a line: the bridge ports of machines 1 and 3 are
// isolated, so they reach machine 2 only and never each other. Connected by manual connect commands,
// a layout the GUI applies on machine 1 reaches machine 3 through machine 2.
#include <gtest/gtest.h>

#include <algorithm>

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

TEST(MeshLine, ALayoutAppliedAtOneEndShowsUpAtTheOther) {
    test::SimulatedMachines m(3);
    ASSERT_TRUE(m.harness({"isolate", "1"}));
    ASSERT_TRUE(m.harness({"isolate", "3"}));
    std::string device_of[4];
    for (int i = 1; i <= 3; ++i) {
        m.as_machine(i, [] { return test::write_command(core_ipc::UpdateSettings{"line", "secret"}); });
        ASSERT_TRUE(m.start(i));
    }
    for (int i = 1; i <= 3; ++i) {
        auto s = m.as_machine(i, [] {
            return test::wait_for_status([](const auto& s) { return s.listen_port != 0 && !s.machines.empty(); }, 10s);
        });
        ASSERT_TRUE(s && s->listen_port != 0) << m.log(i);
        device_of[i] = s->machines.front().device_id;
    }

    const auto middle = m.listen_addr(2);
    for (int end : {1, 3}) {
        m.as_machine(end, [&] { return test::write_command(core_ipc::ManualConnect{middle, std::nullopt}); });
    }
    for (int end : {1, 3}) EXPECT_TRUE(m.log_eventually_has(end, ", m2) authenticated via ")) << m.log(end);
    // The ends never meet.
    EXPECT_EQ(m.log(1).find(", m3) authenticated via "), std::string::npos) << m.log(1);

    // Machine 1's GUI moves machine 2's screen to the left of its own.
    auto before = m.as_machine(1, [&] {
        return test::wait_for_status([&](const CoreStatus& s) { return node_of(s, device_of[2]) != nullptr; }, 10s);
    });
    ASSERT_TRUE(before && node_of(*before, device_of[2])) << m.log(1);
    auto layout = before->layout;
    auto own = std::ranges::find_if(layout.screens, [&](const auto& n) { return n.device_id == device_of[1]; });
    auto second = std::ranges::find_if(layout.screens, [&](const auto& n) { return n.device_id == device_of[2]; });
    ASSERT_NE(own, layout.screens.end());
    second->x = own->x - static_cast<std::int32_t>(second->w * 1000 / second->scale_milli);
    second->y = own->y;
    m.as_machine(1, [&] { return test::write_command(core_ipc::ApplyScreenLayout{layout}); });

    auto applied = m.as_machine(1, [&] {
        return test::wait_for_status([&](const CoreStatus& s) { return s.layout.layout_version > before->layout.layout_version; }, 10s);
    });
    ASSERT_TRUE(applied && applied->layout.layout_version > before->layout.layout_version) << m.log(1);
    const auto delta = node_of(*applied, device_of[2])->x - node_of(*applied, device_of[1])->x;
    ASSERT_LT(delta, 0) << "machine 2 stands left of machine 1";

    // Machine 3 takes the layout under machine 1's stamp, in its own plane: the two screens stand as
    // machine 1 placed them.
    const auto arrived = [&](const CoreStatus& s) {
        const auto* first = node_of(s, device_of[1]);
        const auto* mid = node_of(s, device_of[2]);
        return s.layout.layout_version == applied->layout.layout_version &&
               s.layout.layout_source_id == applied->layout.layout_source_id && first && mid && mid->x - first->x == delta;
    };
    auto far = m.as_machine(3, [&] { return test::wait_for_status(arrived, 15s); });
    ASSERT_TRUE(far && arrived(*far)) << m.log(3) << "\n--- machine 2:\n" << m.log(2);
    // Filed under the origin's own address, not the relay's and not a loopback one.
    const auto* origin = screen_layout::peer_addr(node_of(*far, device_of[1])->id);
    ASSERT_TRUE(origin);
    EXPECT_EQ(*origin, m.listen_addr(1));
    EXPECT_TRUE(m.log_eventually_has(3, "[core:layout] applied remote source=" +
                                            std::to_string(applied->layout.layout_source_id)))
        << m.log(3);

    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(m.stop(i));
}

}  // namespace
}  // namespace korvane
