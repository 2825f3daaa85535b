// The korvane program on simulated machines of the namespace harness, each with an Xvfb of its own: the
// GUI starts its machine's core, keeps it running after it quits, and ends stale cores of its own
// session while leaving other machines' cores alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "core_files.hpp"
#include "simulated_machines.hpp"
#include "util/fs.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core_ipc::CoreStatus;

const fs::path kGui = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane";
const fs::path kCore = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane-core";

// A process that has ended but is not reaped yet counts as gone: the harness's cores are orphans,
// which this container's first process reaps only now and then.
bool alive(int pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto end_of_name = line.rfind(')');
    return end_of_name == std::string::npos || line.compare(end_of_name + 1, 2, " Z") != 0;
}

struct GuiProgram : ::testing::Test {
    void SetUp() override {
        if (!fs::exists(kGui)) GTEST_SKIP() << "the GUI program is not built";
    }

    std::optional<CoreStatus> status_of(test::SimulatedMachines& m, int i,
                                        const std::function<bool(const CoreStatus&)>& accept,
                                        std::chrono::milliseconds limit = 10s) {
        return m.as_machine(i, [&] { return test::wait_for_status(accept, limit); });
    }
};

TEST_F(GuiProgram, AFirstStartStoresItsIdStartsTheCoreAndLeavesItRunning) {
    test::SimulatedMachines m(1);
    // A misspelt flag is no flag: the normal start follows.
    ASSERT_TRUE(m.start_gui(1, {"--korvane-instal"}));
    ASSERT_TRUE(m.gui_log_eventually_has(1, "[gui:glent] core startup result: Spawned")) << m.gui_log(1);

    auto stored = m.as_machine(1, [] { return config::read_stored_app_config(); });
    ASSERT_TRUE(stored);
    EXPECT_TRUE(std::regex_match(stored->device_id,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << stored->device_id;
    auto status = status_of(m, 1, [&](const CoreStatus& s) {
        return !s.machines.empty() && s.machines[0].device_id == stored->device_id && s.sharing_enabled;
    });
    ASSERT_TRUE(status) << m.gui_log(1);

    // The window, as the machine's X server lists it: titled with the configured language's title.
    auto display = m.harness({"display", "1"});
    ASSERT_TRUE(display);
    std::string tree;
    ASSERT_TRUE(test::within(10s, [&] {
        tree = m.harness({"exec", "1", "env", "DISPLAY=" + *display, "xwininfo", "-root", "-tree"}).value_or("");
        return tree.find("\"Korvane Input Share\"") != std::string::npos;
    })) << tree;
    // The main window (its content row's 648 under the menu bar, whose height follows the font), carrying
    // the title, and over it the settings dialog that a first start shows, titled with its heading.
    const auto sizes_titled = [&](const std::string& title) {
        std::vector<std::pair<int, int>> sizes;
        const std::regex titled("\"" + title + "\": \\([^)]*\\)\\s+(\\d+)x(\\d+)");
        for (std::sregex_iterator it(tree.begin(), tree.end(), titled), end; it != end; ++it) {
            sizes.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
        }
        return sizes;
    };
    EXPECT_EQ(std::ranges::count_if(sizes_titled("Korvane Input Share"),
                                    [](auto s) { return s.first == 882 && s.second > 648 && s.second < 648 + 80; }),
              1)
        << tree;
    EXPECT_EQ(std::ranges::count(sizes_titled("Settings"), std::pair(390, 249)), 1) << tree;

    ASSERT_TRUE(m.stop_gui(1));
    EXPECT_EQ(m.gui_exit_code(1), 0) << m.gui_log(1);
    // The core goes on, with sharing switched off.
    auto after = status_of(m, 1, [&](const CoreStatus& s) { return s.seq > status->seq + 4 && !s.sharing_enabled; });
    EXPECT_TRUE(after) << m.gui_log(1);
    EXPECT_TRUE(m.gui_log_eventually_has(1, "[gui:glent] GUI-started core left running; sharing was disabled on exit"));
}

TEST_F(GuiProgram, ACoreFromACopiedFolderIsAskedToExit) {
    test::SimulatedMachines m(1);
    test::TempDir copy_dir;
    fs::path copy = copy_dir / "korvane-core";
    fs::copy_file(kCore, copy);
    {
        test::EnvGuard env;
        env.set("KORVANE_CORE", copy.string());
        ASSERT_TRUE(m.start(1));
    }
    const int foreign = m.core_pid(1);
    ASSERT_TRUE(status_of(m, 1, [](const CoreStatus&) { return true; })) << m.log(1);

    ASSERT_TRUE(m.start_gui(1));
    ASSERT_TRUE(m.gui_log_eventually_has(1, "[gui:glent] asking stale korvane-core to exit before force stop: count=1"))
        << m.gui_log(1);
    // It is given 2 s to exit by itself and then ended by force; the margin is for a loaded machine.
    EXPECT_TRUE(test::within(4s, [&] { return !alive(foreign); })) << m.gui_log(1);
    EXPECT_TRUE(m.gui_log_eventually_has(1, "[gui:glent] core startup result: Spawned")) << m.gui_log(1);
}

TEST_F(GuiProgram, AFrozenOwnCoreIsEndedAndReplacedWhileAnotherMachinesCoreRunsOn) {
    test::SimulatedMachines m(2);
    ASSERT_TRUE(m.start(1));
    ASSERT_TRUE(m.start(2));
    const int frozen = m.core_pid(1);
    const int other = m.core_pid(2);
    ASSERT_TRUE(status_of(m, 1, [](const CoreStatus&) { return true; })) << m.log(1);
    ASSERT_TRUE(status_of(m, 2, [](const CoreStatus&) { return true; })) << m.log(2);
    ASSERT_EQ(::kill(frozen, SIGSTOP), 0);

    // What the frozen core leaves: a status that stays old, and a Shutdown that a new core would obey
    // if it were not cleared before the start.
    auto stale = m.as_machine(1, [] { return core_ipc::read_core_status(); });
    ASSERT_TRUE(stale);
    stale->updated_at_ms -= 60'000;
    ASSERT_TRUE(m.as_machine(1, [&] { return core_ipc::store_core_status(*stale, unix_millis()).has_value(); }));
    m.as_machine(1, [] { test::put_command_file("100-1.cmd", test::bytes_of({3, 0, 0, 0})); });

    ASSERT_TRUE(m.start_gui(1));
    ASSERT_TRUE(m.gui_log_eventually_has(1, "[gui:glent] core startup result: Spawned", 15s)) << m.gui_log(1);
    EXPECT_TRUE(m.gui_log(1).find("[gui:glent] force-stopping stale korvane-core pid=" + std::to_string(frozen)) !=
                std::string::npos)
        << m.gui_log(1);
    EXPECT_TRUE(test::within(2s, [&] { return !alive(frozen); }));
    EXPECT_FALSE(m.as_machine(1, [] { return fs::exists(config::ipc_commands_dir() / "100-1.cmd"); }));
    // The new core runs on: its status keeps coming.
    auto fresh = status_of(m, 1, [&](const CoreStatus& s) { return s.updated_at_ms > stale->updated_at_ms + 60'000; });
    ASSERT_TRUE(fresh);
    auto later = status_of(m, 1, [&](const CoreStatus& s) { return s.seq > fresh->seq + 4; });
    EXPECT_TRUE(later) << m.gui_log(1);

    EXPECT_TRUE(alive(other));
    EXPECT_NE(m.log(2).find("Korvane core starting"), std::string::npos);
    EXPECT_EQ(m.log(2).find("[core:ipc] shutdown requested"), std::string::npos) << m.log(2);
}

}  // namespace
}  // namespace korvane
