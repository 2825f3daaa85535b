// The GUI in this process with the real core it starts, always inside a network namespace of its own:
// the program re-runs itself through tests/tools/in-netns before any test starts a core. The status
// line follows the core (running, stale, gone), the core sees the GUI's session come and go, and a
// second start's show request reaches the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/paths.hpp"
#include "glent_app/application.hpp"
#include "glent_app/entry.hpp"
#include "glent_app/run_gui.hpp"
#include "gui_support.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"

Q_IMPORT_QML_PLUGIN(KorvanePlugin)

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBin = fs::path(KORVANE_BINARY_DIR) / "bin";

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CoreLink : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};
    fs::path log = home.root() / "processes.log";
    int saved_stderr = -1;
    std::unique_ptr<glent_app::GuiSession> session;

    void SetUp() override {
        ASSERT_TRUE(test::in_private_network_namespace());
        test::prepare_real_core(home.env(), tools, kBin / "korvane-core");
        // The core that the GUI starts writes to this process's standard error: into a file here.
        saved_stderr = ::dup(2);
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::dup2(fd, 2);
        ::close(fd);
    }

    void TearDown() override {
        if (session) session->finish();
        session.reset();
        for (const auto& p : glent_app::find_core_processes()) ::kill(static_cast<pid_t>(p.pid), SIGKILL);
        if (saved_stderr >= 0) {
            ::dup2(saved_stderr, 2);
            ::close(saved_stderr);
        }
    }

    void start_gui() {
        glent_app::GuiRunOptions options;
        options.core = glent_app::real_core_system();
        // The core lies beside the GUI program, not beside this test.
        options.core.current_exe = []() -> Result<fs::path> { return kBin / "korvane"; };
        auto started = glent_app::GuiSession::start(std::move(options));
        ASSERT_TRUE(started) << started.error().text;
        session = std::move(*started);
        ASSERT_TRUE(session->core_spawned()) << read_text(log);
    }

    std::string status_text() { return session->main_window().status_text().toStdString(); }

    pid_t core_pid() {
        auto cores = glent_app::find_core_processes();
        EXPECT_EQ(cores.size(), 1u);
        return cores.empty() ? -1 : static_cast<pid_t>(cores[0].pid);
    }
};

TEST_F(CoreLink, TheStatusLineFollowsTheCore) {
    start_gui();
    ASSERT_TRUE(test::pump_until([] { return fs::exists(config::core_state_path()); }, 10s)) << read_text(log);
    EXPECT_TRUE(test::pump_until([&] { return status_text() == "Running"; }, 1s)) << status_text();
    EXPECT_TRUE(session->main_window().core_running());

    const pid_t core = core_pid();
    ASSERT_EQ(::kill(core, SIGSTOP), 0);
    EXPECT_TRUE(test::pump_until([&] { return status_text() == "Core status is stale"; }, 3s)) << status_text();
    EXPECT_FALSE(session->main_window().core_running());

    // A killed core's last status stays behind; once it is gone the core counts as not running.
    ASSERT_EQ(::kill(core, SIGKILL), 0);
    EXPECT_EQ(status_text(), "Core status is stale");
    fs::remove(config::core_state_path());
    EXPECT_TRUE(test::pump_until([&] { return status_text() == "Core is not running"; }, 1s)) << status_text();
}

TEST_F(CoreLink, TheCoreSeesTheSessionComeAndGoAndAShowRequestReachesTheWindow) {
    start_gui();
    ASSERT_TRUE(test::pump_until([&] {
        return read_text(log).find("[core:ipc] GUI session attached; local endpoint may be shared") != std::string::npos;
    }, 10s)) << read_text(log);

    session->window()->hide();
    glent_app::request_show_main_window();
    EXPECT_TRUE(test::pump_until([&] { return session->window()->isVisible(); }, 1s));
    EXPECT_TRUE(test::pump_until([] { return fs::is_empty(config::gui_commands_dir()); }, 1s));

    session->finish();
    const auto quit = std::chrono::steady_clock::now();
    const std::string expired = "GUI session expired; local share endpoint disabled";
    ASSERT_TRUE(test::pump_until([&] { return read_text(log).find(expired) != std::string::npos; }, 8s)) << read_text(log);
    const auto after = std::chrono::steady_clock::now() - quit;
    EXPECT_GE(after, 3500ms);
    EXPECT_LE(after, 6000ms);
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    // Never start a core in this machine's own network namespace: run again inside a fresh one.
    if (!korvane::test::in_private_network_namespace()) return korvane::test::rerun_in_private_network_namespace(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    korvane::glent_app::insert_font_substitutions();
    korvane::glent_app::use_controls_style();
    return RUN_ALL_TESTS();
}
