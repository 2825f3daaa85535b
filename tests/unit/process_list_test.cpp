// The process list as the simulated system gives it: /proc, with a process's session being its user
// and its data folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>

#include "process/process.hpp"
#include "simulated_machines.hpp"
#include "test_env.hpp"
#include "win/process_list.hpp"

namespace korvane::win {
namespace {

namespace fs = std::filesystem;

TEST(ProcessList, ListsThisProcessWithItsFileNameAndImage) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    auto exe = process::current_exe_path();
    ASSERT_TRUE(exe);
    auto snapshot = snapshot_processes();
    ASSERT_TRUE(snapshot);
    auto it = std::find_if(snapshot->begin(), snapshot->end(), [&](const ProcessEntry& e) { return e.pid == self; });
    ASSERT_NE(it, snapshot->end());
    EXPECT_EQ(it->exe_file, exe->filename().string());
    EXPECT_EQ(process_image_path(self), *exe);
    EXPECT_FALSE(process_image_path(0));
}

// A process counts as this session's when the environment it started with names the same data folder.
TEST(ProcessList, TheSessionIsTheDataFolder) {
    test::IsolatedHome home;
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        bool same;
    };
    for (const auto& c : {Case{{}, true},
                          Case{{{"XDG_CONFIG_HOME", (home.root() / "elsewhere").string()}}, false},
                          Case{{{"XDG_CONFIG_HOME", ""}, {"HOME", (home.root() / "h2").string()}}, false}}) {
        process::Command sleeper;
        sleeper.program = "sleep";
        sleeper.args = {"30"};
        sleeper.env = c.env;
        auto child = process::spawn(sleeper);
        ASSERT_TRUE(child);
        // The child's pid: the newest sleep of this process's children.
        std::uint32_t pid = 0;
        ASSERT_TRUE(test::within(std::chrono::seconds(5), [&] {
            auto snapshot = snapshot_processes();
            for (auto& e : *snapshot) {
                if (e.exe_file == "sleep" && std::ifstream("/proc/" + std::to_string(e.pid) + "/stat")) {
                    std::ifstream stat("/proc/" + std::to_string(e.pid) + "/stat");
                    std::string skip;
                    int parent = 0;
                    stat >> skip >> skip >> skip >> parent;
                    if (parent == ::getpid()) pid = e.pid;
                }
            }
            return pid != 0;
        }));
        EXPECT_EQ(process_in_own_session(pid), c.same);
    }
    EXPECT_FALSE(process_in_own_session(1u << 30));
}

}  // namespace
}  // namespace korvane::win
