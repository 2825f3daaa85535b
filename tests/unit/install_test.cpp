#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "config/paths.hpp"
#include "elevation/elevation.hpp"
#include "install/actions.hpp"
#include "install/flags.hpp"
#include "install/task.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane::install {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;
using elevation::elevated_helper_status;
using elevation::elevated_parameters;
using elevation::is_elevated;

const ActionHooks kNoWait{[](std::chrono::milliseconds) {}};

TEST(TaskDefinition, IsTheFixedDocumentAroundTheEscapedPath) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
        "  <RegistrationInfo>\n"
        "    <Author>Korvane</Author>\n"
        "    <Description>Starts Korvane core when the user logs on.</Description>\n"
        "  </RegistrationInfo>\n"
        "  <Triggers>\n"
        "    <LogonTrigger>\n"
        "      <Enabled>true</Enabled>\n"
        "    </LogonTrigger>\n"
        "  </Triggers>\n"
        "  <Principals>\n"
        "    <Principal id=\"Author\">\n"
        "      <LogonType>InteractiveToken</LogonType>\n"
        "      <RunLevel>HighestAvailable</RunLevel>\n"
        "    </Principal>\n"
        "  </Principals>\n"
        "  <Settings>\n"
        "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
        "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
        "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
        "    <AllowHardTerminate>true</AllowHardTerminate>\n"
        "    <StartWhenAvailable>true</StartWhenAvailable>\n"
        "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\n"
        "    <IdleSettings>\n"
        "      <StopOnIdleEnd>false</StopOnIdleEnd>\n"
        "      <RestartOnIdle>false</RestartOnIdle>\n"
        "    </IdleSettings>\n"
        "    <AllowStartOnDemand>true</AllowStartOnDemand>\n"
        "    <Enabled>true</Enabled>\n"
        "    <Hidden>false</Hidden>\n"
        "    <RunOnlyIfIdle>false</RunOnlyIfIdle>\n"
        "    <WakeToRun>false</WakeToRun>\n"
        "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
        "    <Priority>4</Priority>\n"
        "  </Settings>\n"
        "  <Actions Context=\"Author\">\n"
        "    <Exec>\n"
        "      <Command>/opt/A&amp;B &lt;x&gt; &quot;q&quot; &apos;s&apos;/korvane-core</Command>\n"
        "    </Exec>\n"
        "  </Actions>\n"
        "</Task>\n";
    EXPECT_EQ(core_task_definition("/opt/A&B <x> \"q\" 's'/korvane-core"), expected);
}

TEST(TaskDefinition, EscapesAmpersandFirst) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"&amp;", "&amp;amp;"},
        {"&lt;", "&amp;lt;"},
        {"<>", "&lt;&gt;"},
        {"\"'", "&quot;&apos;"},
        {"caf\xC3\xA9 & co", "caf\xC3\xA9 &amp; co"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

TEST(TaskDefinition, FileIsPrivateAndNamedAfterProcessAndTime) {
    test::IsolatedHome home;
    auto file = write_task_definition("<Task/>\n");
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_EQ(file->parent_path(), *config::user_temp_dir());
    std::smatch m;
    auto name = file->filename().string();
    ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(korvane-core-task-(\d+)-(\d+)\.xml)"))) << name;
    EXPECT_EQ(m[1].str(), std::to_string(::getpid()));
    struct stat st {};
    ASSERT_EQ(::stat(file->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto bytes = read_file(*file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "<Task/>\n");
}

TEST(Flags, PrecedenceAndExactMatching) {
    using A = FlagAction;
    using I = Invocation;
    struct Case {
        std::vector<std::string_view> args;
        A action;
        I invocation;
    };
    const Case cases[] = {
        {{"korvane-core"}, A::None, I::Direct},
        {{"korvane-core", "--korvane-install", "--korvane-uninstall"}, A::Uninstall, I::Direct},
        {{"korvane-core", "--korvane-install", "--korvane-system-setup"}, A::SystemSetup, I::Direct},
        {{"korvane-core", "--korvane-uninstall-helper"}, A::Uninstall, I::Helper},
        {{"korvane-core", "--korvane-install-helper"}, A::Install, I::Helper},
        {{"korvane-core", "--korvane-install"}, A::Install, I::Direct},
        {{"korvane-core", "--korvane-install=1"}, A::None, I::Direct},
        {{"korvane-core", "--KORVANE-INSTALL"}, A::None, I::Direct},
        {{"korvane-core", "--korvane-system-setup "}, A::None, I::Direct},
        {{"korvane-core", "x", "--korvane-uninstall", "y"}, A::Uninstall, I::Direct},
    };
    for (const auto& c : cases) {
        auto r = flag_request(c.args);
        EXPECT_EQ(r.action, c.action) << c.args.back();
        EXPECT_EQ(r.invocation, c.invocation) << c.args.back();
    }
}

TEST(Elevation, ParametersQuoteOnlyWhenNeeded) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"--korvane-install-helper", "--korvane-install-helper"},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto& c : cases) EXPECT_EQ(elevated_parameters(c.in), c.out) << c.in;
}

TEST(Elevation, HelperOutcomeFromItsExitCode) {
    EXPECT_TRUE(elevated_helper_status(0u));
    auto five = elevated_helper_status(5u);
    ASSERT_FALSE(five);
    EXPECT_EQ(five.error().text, "elevated helper exited with 5");
    auto unknown = elevated_helper_status(std::nullopt);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().text, "elevated helper exit code could not be read");
}

TEST(Elevation, FollowsNetSession) {
    test::IsolatedHome home;
    test::StandInTools tools(home.env(), home.root());
    EXPECT_TRUE(is_elevated());
    tools.set_not_elevated(true);
    EXPECT_FALSE(is_elevated());
    EXPECT_EQ(tools.calls_of("net"), (Calls{{"net", "session"}, {"net", "session"}}));
    home.env().set("PATH", (home.root() / "empty").string());
    EXPECT_FALSE(is_elevated());
}

TEST(CheckedCommand, ErrorTexts) {
    test::IsolatedHome home;
    test::StandInTools tools(home.env(), home.root());
    auto run = [](std::string program, std::vector<std::string> args) {
        auto c = process::hidden_command(std::move(program));
        c.args = std::move(args);
        return run_checked_command(c, "start Windows logon task");
    };
    auto missing_task = run("schtasks", {"/Run", "/TN", "KorvaneCore"});
    ASSERT_FALSE(missing_task);
    EXPECT_EQ(missing_task.error().text,
              "start Windows logon task failed: status=exit code: 1, stdout=, "
              "stderr=ERROR: The system cannot find the file specified.");
    auto missing_tool = run("korvane-no-such-tool", {});
    ASSERT_FALSE(missing_tool);
    EXPECT_EQ(missing_tool.error().text, "start Windows logon task: cannot start korvane-no-such-tool: program not found");
    EXPECT_TRUE(run("net", {"session"}));
}

struct InstallFixture : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};

    void make_task() {
        fs::create_directories(tools.task_definition("KorvaneCore").parent_path());
        std::ofstream(tools.task_definition("KorvaneCore")) << "<Task/>";
    }
};

TEST_F(InstallFixture, StopRunningCoreAsksThenForces) {
    stop_running_core(kNoWait);
    EXPECT_EQ(tools.calls(), (Calls{{"schtasks", "/End", "/TN", "KorvaneCore"},
                                    {"taskkill", "/F", "/T", "/IM", "korvane-core.exe"}}));
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(config::ipc_commands_dir())) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(\d+-\d+\.cmd)")));
    auto bytes = read_file(files[0]);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, test::bytes_of({3, 0, 0, 0}));
}

TEST_F(InstallFixture, InstallWithoutTheCoreBesideItFailsAfterStoppingTheCore) {
    auto r = install(Invocation::Direct, kNoWait);
    ASSERT_FALSE(r);
    auto here = process::current_exe_path()->parent_path();
    EXPECT_EQ(r.error().text, "cannot locate korvane-core next to " + here.string());
    EXPECT_EQ(tools.calls_of("schtasks", "/End").size(), 1u);
    EXPECT_EQ(tools.calls_of("taskkill").size(), 1u);
    EXPECT_TRUE(tools.calls_of("schtasks", "/Create").empty());
}

TEST_F(InstallFixture, HelperThatIsNotElevatedDoesNotRelaunchItself) {
    tools.set_not_elevated(true);
    auto i = install(Invocation::Helper, kNoWait);
    ASSERT_FALSE(i);
    EXPECT_EQ(i.error().text, "Korvane install helper was not elevated");
    auto u = uninstall(Invocation::Helper, kNoWait);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().text, "Korvane uninstall helper was not elevated");
    EXPECT_EQ(tools.calls(), (Calls{{"net", "session"}, {"net", "session"}}));
}

TEST_F(InstallFixture, UninstallTakesAVanishedTaskAsRemoved) {
    struct Case {
        bool task;
        const char* failures;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {true, "", std::nullopt},
        {false, "", std::nullopt},
        {true, "schtasks:/Delete:gone", std::nullopt},
        {true, "schtasks:/Delete",
         "delete Windows logon task failed: status=exit code: 1, stdout=, stderr=ERROR: Access is denied."},
    };
    for (const auto& c : cases) {
        tools.clear_calls();
        tools.set_failures(c.failures);
        tools.put_rule("Korvane Inbound", {"dir=in"});
        if (c.task) make_task();
        auto r = uninstall(Invocation::Direct, kNoWait);
        if (c.error) {
            ASSERT_FALSE(r) << c.failures;
            EXPECT_EQ(r.error().text, *c.error);
            EXPECT_TRUE(tools.has_rule("Korvane Inbound")) << "firewall rules stay after a failed delete";
        } else {
            ASSERT_TRUE(r) << c.failures << ": " << r.error().text;
            EXPECT_EQ(*r, "Korvane uninstalled from user logon startup");
            EXPECT_EQ(tools.calls_of("schtasks", "/Delete").size(), c.task ? 1u : 0u);
            EXPECT_EQ(tools.calls_of("netsh", "delete").size(), 4u);
            EXPECT_FALSE(tools.has_rule("Korvane Inbound"));
        }
        std::error_code ec;
        fs::remove(tools.task_definition("KorvaneCore"), ec);
    }
}

}  // namespace
}  // namespace korvane::install
