// The korvane program's flag runs and its duplicate start, run for real inside a network namespace of
// its own with the stand-in Windows tools first on PATH. None of these runs opens a window or starts a
// core.
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "process/process.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"
#include "win/single_instance/single_instance.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;

const fs::path kGui = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane";

struct GuiEntry : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};

    void SetUp() override {
        if (!fs::exists(kGui)) GTEST_SKIP() << "the GUI program is not built";
        home.env().set("KORVANE_LOG", "info");
        home.env().set("KORVANE_LOG_STYLE", "never");
    }

    process::Output run_gui(std::vector<std::string> args, const fs::path& program = kGui) {
        return test::run_in_own_netns(program, args);
    }

    std::vector<std::string> tool_names() const {
        std::vector<std::string> out;
        for (auto& call : tools.calls()) out.push_back(call[0] + (call.size() > 1 ? " " + call[1] : ""));
        return out;
    }
};

TEST_F(GuiEntry, FlagRunsEndWithTheirExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string stdout_text;
        std::string first_tool;
    };
    for (const auto& c : {
             Case{{"--korvane-system-setup", "--korvane-install"}, 0, "", "net session"},
             Case{{"--korvane-install", "--korvane-uninstall"}, 0, "Korvane uninstalled from user logon startup\n",
                  "net session"},
         }) {
        tools.clear_calls();
        auto out = run_gui(c.args);
        EXPECT_EQ(out.status.code, c.code) << out.stderr_bytes;
        EXPECT_EQ(out.stdout_bytes, c.stdout_text);
        auto names = tool_names();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), c.first_tool);
        // Neither run is an install: no task is created.
        EXPECT_TRUE(tools.calls_of("schtasks", "/Create").empty());
    }
}

TEST_F(GuiEntry, InstallWithoutTheCoreBesideItNamesItsOwnExecutable) {
    test::TempDir alone;
    fs::path copy = alone / "korvane";
    fs::copy_file(kGui, copy);
    auto out = run_gui({"--korvane-install"}, copy);
    EXPECT_EQ(out.status.code, 1);
    EXPECT_TRUE(out.stderr_bytes.ends_with("cannot locate korvane-core next to " + copy.string() + "\n"))
        << out.stderr_bytes;
    EXPECT_TRUE(tools.calls_of("schtasks", "/Create").empty());
}

TEST_F(GuiEntry, ADuplicateStartLeavesOneShowRequestAndExitsZero) {
    auto first = single_instance::acquire_single_instance("gui");
    ASSERT_TRUE(std::holds_alternative<single_instance::Acquired>(first));
    auto out = run_gui({});
    EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
    EXPECT_NE(out.stderr_bytes.find("Korvane GUI instance is already running; exiting duplicate instance."),
              std::string::npos);
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(config::gui_commands_dir())) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".cmd");
    EXPECT_EQ(read_file(files[0]).value_or(std::vector<std::uint8_t>{}), test::bytes_of({0, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(config::ipc_commands_dir())) << "a duplicate sends the core nothing";
}

}  // namespace
}  // namespace korvane
