// Two real cores on two simulated machines (scripts/netns-harness: a network namespace each, joined by
// a private bridge), connected by a manual connect command as the GUI writes it.
#include <gtest/gtest.h>

#include <algorithm>

#include "core_files.hpp"
#include "simulated_machines.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

struct TwoMachines : ::testing::Test {
    // Debug for the network: a connect that finds its peer registered says so.
    test::SimulatedMachines machines{2, "info,korvane::net=debug"};
};

TEST_F(TwoMachines, AManualConnectAuthenticatesBothCores) {
    // Another program holds the discovery port on both machines: they can meet only by the manual
    // connect.
    for (int i : {1, 2}) ASSERT_TRUE(machines.harness({"hold-udp", std::to_string(i), "19876"}));
    for (int i : {1, 2}) {
        machines.as_machine(i, [] { return test::write_command(core_ipc::UpdateSettings{"e2e share", "secret"}); });
        ASSERT_TRUE(machines.start(i));
    }
    for (int i : {1, 2}) {
        auto status = machines.as_machine(
            i, [] { return test::wait_for_status([](const auto& s) { return s.listen_port != 0; }, 10s); });
        ASSERT_TRUE(status) << machines.log(i);
        EXPECT_EQ(status->listen_port, 19877);
    }

    for (int i : {1, 2}) EXPECT_TRUE(machines.log_eventually_has(i, "[core] LAN discovery unavailable: ")) << machines.log(i);

    const auto first = machines.listen_addr(1);
    const auto second = machines.listen_addr(2);
    machines.as_machine(1, [&] { return test::write_command(core_ipc::ManualConnect{second, std::nullopt}); });

    // Each core registers the other under its listening address, with its machine name.
    EXPECT_TRUE(machines.log_eventually_has(1, "Connecting to " + second.to_string())) << machines.log(1);
    EXPECT_TRUE(machines.log_eventually_has(1, "Peer " + second.to_string() + " (")) << machines.log(1);
    EXPECT_TRUE(machines.log_eventually_has(1, ", m2) authenticated via " + second.to_string())) << machines.log(1);
    EXPECT_TRUE(machines.log_eventually_has(2, "Peer " + first.to_string() + " (")) << machines.log(2);
    EXPECT_TRUE(machines.log_eventually_has(2, ", m1) authenticated via ")) << machines.log(2);

    // Each core's status lists the other machine, online, and its screen in the layout. (The screen's
    // own online flag follows the other side's GUI, which these machines do not run.)
    std::string device_of[3];
    for (int i : {1, 2}) {
        auto own = machines.as_machine(i, [] { return test::wait_for_status([](const auto& s) { return !s.machines.empty(); }, 5s); });
        ASSERT_TRUE(own) << machines.log(i);
        device_of[i] = own->machines.front().device_id;
    }
    for (auto [i, other] : {std::pair{1, 2}, std::pair{2, 1}}) {
        const auto lists_other = [&, other = other](const core_ipc::CoreStatus& s) {
            const auto is_other = [&](const auto& m) { return m.device_id == device_of[other]; };
            return std::ranges::any_of(s.layout.screens, is_other) &&
                   std::ranges::any_of(s.machines, [&](const auto& m) { return is_other(m) && m.online; });
        };
        auto seen = machines.as_machine(i, [&] { return test::wait_for_status(lists_other, 10s); });
        EXPECT_TRUE(seen && lists_other(*seen)) << machines.log(i);
    }

    // A second manual connect to a registered address opens nothing.
    const auto connects = [](const std::string& log) { return test::occurrences(log, "Connecting to "); };
    const auto before = connects(machines.log(1));
    const auto asked = machines.log(1).size();
    machines.as_machine(1, [&] { return test::write_command(core_ipc::ManualConnect{second, std::nullopt}); });
    EXPECT_TRUE(test::within(10s, [&] {
        return machines.log(1).find("Already connected to " + second.to_string(), asked) != std::string::npos;
    })) << machines.log(1);
    EXPECT_EQ(connects(machines.log(1)), before) << machines.log(1);

    // The first core's shutdown ends its session quietly; the second sees the connection close.
    const auto before_stop = machines.log(1).size();
    ASSERT_TRUE(machines.stop(1));
    EXPECT_TRUE(machines.log_eventually_has(2, "Peer " + first.to_string() + " disconnected")) << machines.log(2);
    ASSERT_TRUE(machines.stop(2));
    for (int i : {1, 2}) EXPECT_NE(machines.log(i).find("[core] runtime stopped"), std::string::npos) << machines.log(i);
    EXPECT_EQ(machines.log(1).find(" error: ", before_stop), std::string::npos) << machines.log(1);
}

// The harness's kill-tcp drops machine 1's connections as a failing link would: both cores see the
// session end, and discovery's redial joins them again without any command.
TEST_F(TwoMachines, ADroppedConnectionIsDialledAgain) {
    for (int i : {1, 2}) ASSERT_TRUE(machines.start_sharing(i, "drop share", "secret"));
    for (int i : {1, 2}) EXPECT_TRUE(machines.log_eventually_has(i, ") authenticated via ", 20s)) << machines.log(i);
    std::size_t before[3];
    for (int i : {1, 2}) before[i] = machines.log(i).size();

    ASSERT_TRUE(machines.harness({"kill-tcp", "1"}));
    const auto after = [&](int i, const std::string& text) {
        return test::within(30s, [&] { return machines.log(i).find(text, before[i]) != std::string::npos; });
    };
    const auto other = [](int i) { return i == 1 ? 2 : 1; };
    for (int i : {1, 2}) {
        EXPECT_TRUE(after(i, "Peer " + machines.listen_addr(other(i)).to_string() + " disconnected")) << machines.log(i);
        EXPECT_TRUE(after(i, ") authenticated via ")) << machines.log(i);
    }
    // The listener is not a connection: it survives.
    auto listening = machines.exec(1, {"ss", "-t", "-l", "-n"});
    ASSERT_TRUE(listening);
    EXPECT_NE(listening->stdout_bytes.find(":19877"), std::string::npos) << listening->stdout_bytes;
    for (int i : {1, 2}) ASSERT_TRUE(machines.stop(i));
}

}  // namespace
}  // namespace korvane
