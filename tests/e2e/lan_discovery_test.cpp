// Three real cores on simulated machines (network namespaces of the harness on one private bridge):
// two with the share "home" find each other by discovery alone, the one with the share "work" stays
// apart, and a password change on one side separates the two.
#include <gtest/gtest.h>

#include "core_files.hpp"
#include "simulated_machines.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::occurrences;
using test::within;

const std::string kAuthenticated = "authenticated via";
const std::string kRedialPassDone = "[core] LAN discovery redial pass done";

TEST(LanDiscoveryEndToEnd, CoresOfOneShareConnectWithoutManualConnectAndAPasswordChangeSeparatesThem) {
    test::SimulatedMachines h(3, "info,korvane::discovery=debug");
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(h.start(i));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(within(10s, [&] { return h.as_machine(i, [] { return test::read_status().has_value(); }); }))
            << "machine " << i << " wrote no status:\n" << h.log(i);
    }

    const std::pair<const char*, const char*> shares[] = {{"home", "pw"}, {"home", "pw"}, {"work", "pw"}};
    for (int i = 1; i <= 3; ++i) {
        h.as_machine(i, [&] {
            return test::write_command(core_ipc::UpdateSettings{shares[i - 1].first, shares[i - 1].second});
        });
    }
    ASSERT_TRUE(within(15s, [&] { return h.log(1).find(kAuthenticated) != std::string::npos &&
                                          h.log(2).find(kAuthenticated) != std::string::npos; }))
        << h.log(1) << "\n---\n" << h.log(2);
    // Whichever heard the other first dialled it.
    EXPECT_TRUE(h.log(1).find("Discovered peer") != std::string::npos ||
                h.log(2).find("Discovered peer") != std::string::npos);

    // A password change on machine 1: its old connections end, and the two no longer hear or accept
    // each other.
    const auto before_change_2 = h.log(2).size();
    h.as_machine(1, [] { return test::write_command(core_ipc::UpdateSettings{"home", "changed"}); });
    EXPECT_TRUE(within(5s, [&] { return h.log(1).find("[core:ipc] settings updated") != std::string::npos &&
                                        occurrences(h.log(1), "[core] LAN discovery configured") == 2; }));
    // The session made under the old password ends: machine 2 sees the connection go. (Machine 1 has
    // cleared its peer table with the change, so its own session's end is only a debug line.)
    EXPECT_TRUE(within(5s, [&] { return h.log(2).find(" disconnected", before_change_2) != std::string::npos; }))
        << h.log(2);
    const auto connected_1 = occurrences(h.log(1), kAuthenticated);
    const auto connected_2 = occurrences(h.log(2), kAuthenticated);
    // Each side announces twice and then redials its known peers under the changed settings: what it
    // heard and what it dialled has had its chance to connect, and nothing does.
    const std::size_t since[] = {0, h.log(1).size(), h.log(2).size()};
    const auto announced_and_redialled = [&](int i) {
        const auto log = h.log(i).substr(since[i]);
        const auto redial = log.rfind(kRedialPassDone);
        return redial != std::string::npos && occurrences(log.substr(0, redial), "Announced on LAN: group=home") >= 2;
    };
    EXPECT_TRUE(within(20s, [&] { return announced_and_redialled(1) && announced_and_redialled(2); }))
        << h.log(1) << "\n---\n" << h.log(2);
    EXPECT_EQ(occurrences(h.log(1), kAuthenticated), connected_1) << h.log(1);
    EXPECT_EQ(occurrences(h.log(2), kAuthenticated), connected_2) << h.log(2);

    const auto work = h.log(3);
    EXPECT_EQ(work.find(kAuthenticated), std::string::npos) << work;
    EXPECT_NE(work.find("[core] LAN discovery configured"), std::string::npos) << work;
    EXPECT_NE(work.find("Announced on LAN: group=work"), std::string::npos) << work;
}

}  // namespace
}  // namespace korvane
