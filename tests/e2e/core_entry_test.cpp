// The korvane-core program started for real, always inside a network namespace of its own, with the
// stand-in Windows tools first on PATH and a private data and temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "config/paths.hpp"
#include "core_files.hpp"
#include "install/task.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"
#include "win/single_instance/single_instance.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Call = std::vector<std::string>;
using Calls = std::vector<Call>;

const fs::path kCore = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane-core";

// How the logger writes a record: the level padded to five, the target, the message.
std::string log_line(const std::string& level, const std::string& target, const std::string& message) {
    std::string padded = level;
    padded.resize(std::max<std::size_t>(5, level.size()), ' ');
    return padded + " " + target + ": " + message;
}

bool logged(const process::Output& out, const std::string& level, const std::string& target,
            const std::string& message) {
    return out.stderr_bytes.find(log_line(level, target, message)) != std::string::npos;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct CoreEntry : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};

    CoreEntry() {
        home.env().set("KORVANE_LOG", "info");
        home.env().set("KORVANE_LOG_STYLE", "never");
        home.env().set("KORVANE_WORKER_THREADS", std::nullopt);
    }

    process::Output run_core(std::vector<std::string> args = {}) { return test::run_in_own_netns(kCore, args); }

    void put_rules_for(const fs::path& program) {
        tools.put_rule("Korvane Inbound", {"dir=in", "program=" + program.string()});
        tools.put_rule("Korvane Outbound", {"dir=out", "program=" + program.string()});
        tools.put_rule("Korvane TCP 19877", {"dir=in", "protocol=TCP", "localport=19877"});
        tools.put_rule("Korvane Discovery UDP 19876", {"dir=in", "protocol=UDP", "localport=19876"});
    }

    // A core that starts normally runs until told to stop: a Shutdown waiting in its command folder
    // stops it at its first tick.
    void stop_at_first_tick() { test::write_command(core_ipc::Shutdown{}); }

    void put_task() {
        fs::create_directories(tools.task_definition("KorvaneCore").parent_path());
        std::ofstream(tools.task_definition("KorvaneCore")) << "<Task/>";
    }

    // The tools' names in call order, with their verbs, for a compact view of a whole run.
    std::vector<std::string> call_outline() const {
        std::vector<std::string> out;
        for (auto& c : tools.calls()) {
            std::size_t at = c[0] == "netsh" ? 3 : 1;
            out.push_back(c[0] + (c.size() > at ? " " + c[at] : ""));
        }
        return out;
    }

    // The outline of a run that starts the core, without what the firewall check after the listener
    // bound did: that check runs on a thread of its own, and how far it gets before the first tick
    // stops the core varies. It only ever shows and adds rules, after the start-up's own calls.
    std::vector<std::string> startup_outline(std::size_t startup_calls) const {
        auto out = call_outline();
        for (std::size_t i = startup_calls; i < out.size(); ++i) {
            EXPECT_TRUE(out[i] == "netsh show" || out[i] == "netsh add") << out[i];
        }
        if (out.size() > startup_calls) out.resize(startup_calls);
        return out;
    }
};

const std::vector<std::string> kSetUpRules = {
    "netsh delete", "netsh delete", "netsh delete", "netsh delete",
    "netsh add",    "netsh add",    "netsh add",    "netsh add",
};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(CoreEntry, SystemSetupElevatedAddsTheRulesForItself) {
    auto out = run_core({"--korvane-system-setup"});
    EXPECT_EQ(out.status.code, 0);
    EXPECT_EQ(out.stdout_bytes, "");
    EXPECT_TRUE(logged(out, "info", "korvane::platform_setup", "[setup] Windows system rules applied"))
        << out.stderr_bytes;
    EXPECT_EQ(call_outline(), concat({{"net session"}, kSetUpRules}));
    auto adds = tools.calls_of("netsh", "add");
    ASSERT_EQ(adds.size(), 4u);
    EXPECT_EQ(adds[0][8], "program=" + kCore.string());
}

TEST_F(CoreEntry, SystemSetupWithoutElevationTouchesNothing) {
    tools.set_not_elevated(true);
    auto out = run_core({"--korvane-system-setup"});
    EXPECT_EQ(out.status.code, 0);
    EXPECT_TRUE(logged(out, "warning", "korvane::platform_setup", "[setup] Windows setup helper was not elevated"))
        << out.stderr_bytes;
    EXPECT_EQ(tools.calls(), (Calls{{"net", "session"}}));
}

TEST_F(CoreEntry, SystemSetupWinsOverInstall) {
    auto out = run_core({"--korvane-install", "--korvane-system-setup"});
    EXPECT_EQ(out.status.code, 0);
    EXPECT_EQ(call_outline(), concat({{"net session"}, kSetUpRules}));
}

TEST_F(CoreEntry, InstallElevatedRegistersAndStartsTheTask) {
    auto out = run_core({"--korvane-install"});
    EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
    EXPECT_EQ(out.stdout_bytes, "Korvane installed. KorvaneCore is running and will start at user logon.\n");
    EXPECT_TRUE(logged(out, "info", "korvane::install",
                       "[install] Korvane installed. KorvaneCore is running and will start at user logon."));
    EXPECT_EQ(call_outline(), concat({{"net session", "schtasks /End", "taskkill /F", "netsh show", "net session"},
                                      kSetUpRules,
                                      {"schtasks /Create", "schtasks /Query", "schtasks /Run"}}));

    auto create = tools.calls_of("schtasks", "/Create");
    ASSERT_EQ(create.size(), 1u);
    ASSERT_EQ(create[0].size(), 7u);
    EXPECT_EQ(Call(create[0].begin(), create[0].begin() + 6),
              (Call{"schtasks", "/Create", "/F", "/TN", "KorvaneCore", "/XML"}));
    fs::path xml = create[0][6];
    EXPECT_EQ(xml.parent_path(), *config::user_temp_dir());
    EXPECT_TRUE(std::regex_match(xml.filename().string(), std::regex(R"(korvane-core-task-\d+-\d+\.xml)")));
    EXPECT_FALSE(fs::exists(xml)) << "the definition file is removed after use";
    auto registered = read_file(tools.task_definition("KorvaneCore"));
    ASSERT_TRUE(registered);
    EXPECT_EQ(std::string(registered->begin(), registered->end()), install::core_task_definition(kCore));

    // The running core was asked to stop through a command file before it was ended by force.
    auto commands = fs::directory_iterator(config::ipc_commands_dir());
    ASSERT_NE(commands, fs::directory_iterator());
    auto shutdown = read_file(commands->path());
    ASSERT_TRUE(shutdown);
    EXPECT_EQ(*shutdown, test::bytes_of({3, 0, 0, 0}));
}

TEST_F(CoreEntry, InstallWithoutElevationRunsTheElevatedHelper) {
    tools.set_not_elevated(true);
    auto out = run_core({"--korvane-install"});
    EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
    EXPECT_EQ(out.stdout_bytes, "Korvane install helper finished\n");
    auto outline = call_outline();
    ASSERT_GE(outline.size(), 3u);
    EXPECT_EQ(outline[0], "net session");  // the user's copy: not elevated
    EXPECT_EQ(outline[1], "net session");  // the helper: elevated
    EXPECT_EQ(outline.back(), "schtasks /Run");
    EXPECT_TRUE(fs::exists(tools.task_definition("KorvaneCore")));
}

TEST_F(CoreEntry, AFailingHelperFailsTheInstall) {
    tools.set_not_elevated(true);
    tools.set_failures("schtasks:/Create");
    auto out = run_core({"--korvane-install"});
    EXPECT_EQ(out.status.code, 1);
    EXPECT_EQ(out.stdout_bytes, "");
    EXPECT_TRUE(out.stderr_bytes.ends_with("\nelevated helper exited with 1\n")) << out.stderr_bytes;
    EXPECT_TRUE(logged(out, "warning", "korvane::install", "[install] elevated helper exited with 1"));
}

TEST_F(CoreEntry, UninstallWinsOverInstall) {
    put_task();
    put_rules_for(kCore);
    auto out = run_core({"--korvane-install", "--korvane-uninstall"});
    EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
    EXPECT_EQ(out.stdout_bytes, "Korvane uninstalled from user logon startup\n");
    EXPECT_EQ(call_outline(), (std::vector<std::string>{"net session", "schtasks /End", "taskkill /F",
                                                        "schtasks /Query", "schtasks /Delete", "netsh delete",
                                                        "netsh delete", "netsh delete", "netsh delete"}));
    EXPECT_FALSE(fs::exists(tools.task_definition("KorvaneCore")));
    EXPECT_FALSE(tools.has_rule("Korvane Inbound"));
}

TEST_F(CoreEntry, UninstallWithoutElevationRunsTheElevatedHelper) {
    put_task();
    tools.set_not_elevated(true);
    auto out = run_core({"--korvane-uninstall"});
    EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
    EXPECT_EQ(out.stdout_bytes, "Korvane uninstall helper finished\n");
    EXPECT_FALSE(fs::exists(tools.task_definition("KorvaneCore")));
}

TEST_F(CoreEntry, LookalikeFlagsStartTheCoreNormally) {
    put_rules_for(kCore);
    for (std::string arg : {"--korvane-install=1", "--KORVANE-INSTALL", "--korvane-uninstall-now"}) {
        tools.clear_calls();
        stop_at_first_tick();
        auto out = run_core({arg});
        EXPECT_EQ(out.status.code, 0) << arg;
        EXPECT_EQ(out.stdout_bytes, "") << arg;
        EXPECT_TRUE(logged(out, "info", "korvane", "Korvane core starting...")) << arg << "\n" << out.stderr_bytes;
        EXPECT_EQ(startup_outline(4), (std::vector<std::string>{"netsh show", "netsh show", "netsh show", "netsh show"}))
            << arg;
    }
}

TEST_F(CoreEntry, MissingRulesWithoutElevationAreAddedByTheSetUpHelperBeforeTheStart) {
    tools.set_not_elevated(true);
    stop_at_first_tick();
    auto out = run_core();
    EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
    const auto expected = concat({{"netsh show", "net session", "net session"}, kSetUpRules});
    EXPECT_EQ(startup_outline(expected.size()), expected);
    EXPECT_TRUE(logged(out, "info", "korvane", "Korvane core starting..."));
    EXPECT_TRUE(tools.has_rule("Korvane Discovery UDP 19876"));
}

// The test itself holds the mutex of a role while a core starts: a core of the same user exits as a
// duplicate after the firewall check, while the GUI's mutex does not stand in its way.
TEST_F(CoreEntry, OnlyAnotherCoreMakesTheCoreADuplicate) {
    put_rules_for(kCore);
    const std::string duplicate = "Korvane core instance is already running; exiting duplicate instance.";
    for (const char* role : {"core", "gui"}) {
        tools.clear_calls();
        auto held = single_instance::acquire_single_instance(role);
        ASSERT_TRUE(std::holds_alternative<single_instance::Acquired>(held)) << role;
        stop_at_first_tick();
        auto out = run_core();
        bool same = std::string_view(role) == "core";
        EXPECT_EQ(out.status.code, 0) << role;
        EXPECT_EQ(logged(out, "warning", "korvane", duplicate), same) << role << "\n" << out.stderr_bytes;
        EXPECT_EQ(logged(out, "info", "korvane", "Korvane core starting..."), !same) << role;
        EXPECT_EQ(startup_outline(4), std::vector<std::string>(4, "netsh show")) << "the firewall check comes first";
    }
}

TEST_F(CoreEntry, ABadWorkerCountFailsTheStart) {
    put_rules_for(kCore);
    const std::string failure =
        "Korvane core failed: failed to start core runtime: KORVANE_WORKER_THREADS must be a whole number above "
        "zero, not \"0\"";
    home.env().set("KORVANE_WORKER_THREADS", "0");
    auto out = run_core();
    EXPECT_EQ(out.status.code, 1);
    EXPECT_TRUE(out.stderr_bytes.ends_with("\n" + failure + "\n")) << out.stderr_bytes;
    EXPECT_TRUE(logged(out, "error", "korvane", failure));
    EXPECT_EQ(occurrences(out.stderr_bytes, failure), 2u) << "once in the log, once plain";

    home.env().set("KORVANE_LOG", "off");
    auto quiet = run_core();
    EXPECT_EQ(quiet.status.code, 1);
    EXPECT_EQ(quiet.stderr_bytes, failure + "\n");
}

}  // namespace
}  // namespace korvane
