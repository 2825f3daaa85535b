// Two real cores on two simulated machines (scripts/netns-harness: a network namespace each, joined by
// a private bridge), connected by a manual connect command as the GUI writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "core_files.hpp"
#include "process/process.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "util/text.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kCore = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane-core";
const fs::path kHarness = fs::path(KORVANE_SOURCE_DIR) / "scripts" / "netns-harness";

struct TwoMachines : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};
    fs::path harness_dir = home.root() / "harness";

    TwoMachines() {
        home.env().set("KORVANE_HARNESS_DIR", harness_dir.string());
        home.env().set("KORVANE_CORE", kCore.string());
        test::prepare_real_core(home.env(), tools, kCore);
        EXPECT_TRUE(harness({"create", "2"}));
    }
    ~TwoMachines() override { harness({"down"}); }

    std::optional<std::string> harness(std::vector<std::string> args) {
        process::Command c;
        c.program = kHarness.string();
        c.args = std::move(args);
        c.timeout = 60s;
        auto out = process::run(c);
        if (!out || out->status.code != 0) {
            ADD_FAILURE() << "netns-harness " << c.args[0] << ": " << (out ? out->stderr_bytes : out.error().text);
            return std::nullopt;
        }
        return std::string(trim(out->stdout_bytes));
    }

    fs::path machine_home(int i) const { return harness_dir / ("m" + std::to_string(i)); }
    SocketAddr listen_addr(int i) {
        auto ip = harness({"addr", std::to_string(i)});
        auto addr = SocketAddr::parse(ip.value_or("") + ":19877");
        EXPECT_TRUE(addr);
        return addr.value_or(SocketAddr{});
    }

    // Runs `f` with the data folder of machine `i`, as that machine's GUI would.
    template <class F>
    auto as_machine(int i, F&& f) {
        test::EnvGuard env;
        env.set("XDG_CONFIG_HOME", (machine_home(i) / "config").string());
        env.set("HOME", (machine_home(i) / "home").string());
        env.set("TMPDIR", (machine_home(i) / "tmp").string());
        return f();
    }

    std::string core_log(int i) const {
        std::ifstream in(machine_home(i) / "core.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool log_eventually_has(int i, const std::string& text, std::chrono::milliseconds limit = 10s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (core_log(i).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
};

TEST_F(TwoMachines, AManualConnectAuthenticatesBothCores) {
    for (int i : {1, 2}) {
        as_machine(i, [] { return test::write_command(core_ipc::UpdateSettings{"e2e share", "secret"}); });
        ASSERT_TRUE(harness({"start", std::to_string(i)}));
    }
    for (int i : {1, 2}) {
        auto status = as_machine(
            i, [] { return test::wait_for_status([](const auto& s) { return s.listen_port != 0; }, 10s); });
        ASSERT_TRUE(status) << core_log(i);
        EXPECT_EQ(status->listen_port, 19877);
    }

    const auto first = listen_addr(1);
    const auto second = listen_addr(2);
    as_machine(1, [&] { return test::write_command(core_ipc::ManualConnect{second, std::nullopt}); });

    // Each core registers the other under its listening address, with its machine name.
    EXPECT_TRUE(log_eventually_has(1, "Connecting to " + second.to_string())) << core_log(1);
    EXPECT_TRUE(log_eventually_has(1, "Peer " + second.to_string() + " (")) << core_log(1);
    EXPECT_TRUE(log_eventually_has(1, ", m2) authenticated via " + second.to_string())) << core_log(1);
    EXPECT_TRUE(log_eventually_has(2, "Peer " + first.to_string() + " (")) << core_log(2);
    EXPECT_TRUE(log_eventually_has(2, ", m1) authenticated via ")) << core_log(2);

    // Each core's status lists the other machine, online, and its screen in the layout. (The screen's
    // own online flag follows the other side's GUI, which these machines do not run.)
    std::string device_of[3];
    for (int i : {1, 2}) {
        auto own = as_machine(i, [] { return test::wait_for_status([](const auto& s) { return !s.machines.empty(); }, 5s); });
        ASSERT_TRUE(own) << core_log(i);
        device_of[i] = own->machines.front().device_id;
    }
    for (auto [i, other] : {std::pair{1, 2}, std::pair{2, 1}}) {
        const auto lists_other = [&, other = other](const core_ipc::CoreStatus& s) {
            const auto is_other = [&](const auto& m) { return m.device_id == device_of[other]; };
            return std::ranges::any_of(s.layout.screens, is_other) &&
                   std::ranges::any_of(s.machines, [&](const auto& m) { return is_other(m) && m.online; });
        };
        auto seen = as_machine(i, [&] { return test::wait_for_status(lists_other, 10s); });
        EXPECT_TRUE(seen && lists_other(*seen)) << core_log(i);
    }

    // A second manual connect to a registered address opens nothing. Both cores share one share, so
    // discovery may have dialled too (and settled a simultaneous dial) before this point: only what
    // follows the second command counts.
    const auto connects = [](const std::string& log) {
        std::size_t n = 0;
        for (auto at = log.find("Connecting to "); at != std::string::npos; at = log.find("Connecting to ", at + 1)) ++n;
        return n;
    };
    const auto before = connects(core_log(1));
    as_machine(1, [&] { return test::write_command(core_ipc::ManualConnect{second, std::nullopt}); });
    EXPECT_TRUE(as_machine(1, [] {
        return test::wait_for_status([](const auto&) { return test::command_folder_names().empty(); }, 5s);
    }));
    std::this_thread::sleep_for(300ms);  // lets a connect that should not happen show in the log
    EXPECT_EQ(connects(core_log(1)), before) << core_log(1);

    // The first core's shutdown ends its session quietly; the second sees the connection close.
    const auto before_stop = core_log(1).size();
    ASSERT_TRUE(harness({"stop", "1"}));
    EXPECT_TRUE(log_eventually_has(2, "Peer " + first.to_string() + " disconnected")) << core_log(2);
    ASSERT_TRUE(harness({"stop", "2"}));
    for (int i : {1, 2}) EXPECT_NE(core_log(i).find("[core] runtime stopped"), std::string::npos) << core_log(i);
    EXPECT_EQ(core_log(1).find(" error: ", before_stop), std::string::npos) << core_log(1);
}

}  // namespace
}  // namespace korvane
