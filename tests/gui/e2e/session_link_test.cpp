// The GUI in this process as machine 1's GUI over two real cores on simulated machines: started
// minimised with a share name it shows only the tray; the manual-connect dialog joins the two machines;
// the tray's Quit ends the run normally and leaves machine 1's core running with sharing off. Its
// starter refuses to start a core: machine 1's core is the harness's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <signal.h>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "core_files.hpp"
#include "glent_app/run_gui.hpp"
#include "gui_support.hpp"
#include "sim/shell/shell.hpp"
#include "simulated_machines.hpp"
#include "util/fs.hpp"
#include "win/tray/tray.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core_ipc::CoreStatus;

const fs::path kBin = fs::path(KORVANE_BINARY_DIR) / "bin";

bool knows(const CoreStatus& s, const std::string& device) {
    return std::ranges::any_of(s.machines, [&](const auto& m) { return m.device_id == device; });
}

// The bytes are still there: in place, or kept aside by the core, which moves a file it cannot read
// out of the way before anything replaces it.
bool bytes_survive(const std::vector<std::uint8_t>& junk) {
    const auto path = config::peer_credentials_path();
    if (read_file(path) == junk) return true;
    for (const auto& e : fs::directory_iterator(path.parent_path())) {
        if (e.path().filename().string().starts_with("peer_credentials.bin.damaged-") && read_file(e.path()) == junk) {
            return true;
        }
    }
    return false;
}

TEST(SessionLink, MinimisedStartManualConnectAndTrayQuit) {
    test::SimulatedMachines m(2);
    std::string device_of[3];
    // Two share names, so that discovery does not join them before the manual connect.
    for (int i = 1; i <= 2; ++i) {
        auto id = m.start_sharing(i, "link-" + std::to_string(i), "secret");
        ASSERT_TRUE(id);
        device_of[i] = *id;
    }
    const std::vector<std::uint8_t> junk{0xde, 0xad, 0xbe, 0xef, 0x00, 0x07};
    m.as_machine(1, [&] {
        config::AppConfig c;
        c.share_name = "link-1";
        c.password = "secret";
        c.device_id = device_of[1];
        c.autostart = false;
        ASSERT_TRUE(config::write_app_config(c));
        ASSERT_TRUE(write_file_atomic(config::peer_credentials_path(), junk));
    });
    // Machine 2 now shares under machine 1's name, which a manual connect needs to authenticate.
    m.as_machine(2, [&] { return test::write_command(core_ipc::UpdateSettings{"link-1", "secret"}); });

    m.as_machine(1, [&] {
        sim::Shell shell;
        glent_app::GuiRunOptions options;
        options.args = {"--korvane-start-minimized"};
        options.core = glent_app::real_core_system();
        options.core.current_exe = []() -> Result<fs::path> { return kBin / "korvane"; };
        options.core.start_core = glent_app::refuse_core_start;
        options.local_address = [] { return std::string("10.77.0.1"); };
        options.platform = shell.platform();
        auto started = glent_app::GuiSession::start(std::move(options));
        ASSERT_TRUE(started) << started.error().text;
        auto& s = **started;

        // Only the tray.
        EXPECT_FALSE(s.window()->isVisible());
        EXPECT_TRUE(s.gui_state().with([](glent_app::GuiStateFields& f) { return f.window_hidden; }));
        EXPECT_TRUE(shell.tray().icon());
        EXPECT_FALSE(s.dialogs().settings_window()->isVisible());

        // The manual-connect dialog's Connect, as its markup fires it.
        const std::string peer = m.listen_addr(2).to_string();
        QMetaObject::invokeMethod(&s.dialogs().manual_connect(), "manual_connect_connect",
                                  Q_ARG(QString, QString::fromStdString(peer)));
        EXPECT_EQ(s.main_window().status_text().toStdString(), "Connecting to " + peer);
        auto first = test::wait_for_status([&](const CoreStatus& st) { return knows(st, device_of[2]); }, 30s);
        EXPECT_TRUE(first && knows(*first, device_of[2])) << m.log(1);
        auto second = m.as_machine(2, [&] {
            return test::wait_for_status([&](const CoreStatus& st) { return knows(st, device_of[1]); }, 30s);
        });
        EXPECT_TRUE(second && knows(*second, device_of[1])) << m.log(2);
        EXPECT_TRUE(bytes_survive(junk));

        // The tray's Quit ends the event loop normally.
        QTimer::singleShot(0, [&] { shell.tray().right_click(win::tray::kMenuQuit); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(20000);
        EXPECT_EQ(QApplication::exec(), 0);
        s.finish();
        EXPECT_FALSE(shell.tray().icon());
        auto off = test::wait_for_status([](const CoreStatus& st) { return !st.sharing_enabled; }, 10s);
        EXPECT_TRUE(off && !off->sharing_enabled) << m.log(1);
    });
    // The core kept running.
    const int pid = m.core_pid(1);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0);
    for (int i = 1; i <= 2; ++i) EXPECT_TRUE(m.stop(i));
}

}  // namespace
}  // namespace korvane
