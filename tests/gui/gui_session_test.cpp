// The normal run up to the shown main window, with a core system that starts nothing: the start
// values the window gets, the first commands to the core, the status thread's deliveries, and the end.
#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <thread>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "core_ipc/core_command.hpp"
#include "glent_app/run_gui.hpp"
#include "glent_app/ui_poster.hpp"
#include "gui_support.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace glent_app;

std::vector<core_ipc::CoreCommand> core_commands() {
    std::vector<core_ipc::CoreCommand> out;
    for (auto& f : core_ipc::take_command_files(config::ipc_commands_dir())) {
        if (f.bytes) {
            if (auto c = core_ipc::decode_core_command(*f.bytes)) out.push_back(*c);
        }
    }
    return out;
}

struct Session : ::testing::Test {
    test::IsolatedHome home;

    std::unique_ptr<GuiSession> start(std::vector<std::string> args = {}) {
        GuiRunOptions options;
        options.args = std::move(args);
        options.core = test::quiet_core_system();
        auto s = GuiSession::start(std::move(options));
        EXPECT_TRUE(s) << (s ? "" : s.error().text);
        return s ? std::move(*s) : nullptr;
    }
};

TEST_F(Session, TheWindowGetsItsStartValuesAndTheCoreItsFirstCommands) {
    config::AppConfig c;
    c.language = config::UiLanguage::Japanese;
    c.share_name = "  studio ";
    c.password = "pw";
    c.manual_address = "10.0.0.7";
    c.device_id = "d-1";
    c.autostart = false;
    c.option7 = true;
    ASSERT_TRUE(config::write_app_config(c));
    test::LogRecorder logs;
    auto s = start();
    ASSERT_TRUE(s);
    // Read before the event loop runs: the status thread's first delivery, applied by the loop, replaces
    // the start values with the no-core state.
    MainWindow& w = s->main_window();
    EXPECT_EQ(w.window_title(), "Korvane 入力共有");
    EXPECT_EQ(w.version_text(), "v1.0.9");
    EXPECT_EQ(w.font_family(), "Yu Gothic UI");
    EXPECT_EQ(w.language_model(), (QStringList{"English", "简体中文", "繁體中文", "日本語", "Français", "Deutsch"}));
    EXPECT_EQ(w.language_index(), 3);
    EXPECT_EQ(w.share_name(), "studio");
    EXPECT_EQ(w.share_password(), "pw");
    EXPECT_EQ(w.manual_connect_address(), "10.0.0.7");
    EXPECT_FALSE(w.run_at_login());
    EXPECT_TRUE(w.input_device_control_enabled());
    EXPECT_TRUE(w.sharing_enabled());
    EXPECT_EQ(w.sharing_button_text(), "共有を停止");
    EXPECT_TRUE(s->window()->isVisible());
    EXPECT_TRUE(logs.contains("[gui:glent] failed to start core: failed to start Korvane core: starting"));

    // The status thread's first cycle keeps the session alive at once.
    EXPECT_TRUE(QTest::qWaitFor([] {
        for (auto& e : fs::directory_iterator(config::ipc_commands_dir())) {
            auto bytes = read_file(e.path());
            if (bytes && !bytes->empty() && (*bytes)[0] == 0) return true;
        }
        return false;
    }, 2000));

    // The trimmed share name goes to the core; the file keeps it as it was.
    auto commands = core_commands();
    std::erase_if(commands, [](const core_ipc::CoreCommand& c) { return std::holds_alternative<core_ipc::GuiSessionHeartbeat>(c); });
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], core_ipc::CoreCommand(core_ipc::SetSharing{true}));
    EXPECT_EQ(commands[1], core_ipc::CoreCommand(core_ipc::UpdateSettings{"studio", "pw"}));
    EXPECT_EQ(config::read_stored_app_config()->share_name, "  studio ");

    // Without a core the first delivery says so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.status_text() == "korvane-core が実行されていません"; }, 2000));
    s->finish();
    auto after = core_commands();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), core_ipc::CoreCommand(core_ipc::SetSharing{false}));
}

TEST_F(Session, TheLanguageMenuSwitchesAndStoresTheLanguage) {
    auto s = start();
    ASSERT_TRUE(s);
    QMetaObject::invokeMethod(&s->main_window(), "select_language", Q_ARG(QString, QString("Français")));
    EXPECT_EQ(s->main_window().window_title(), "Korvane Partage");
    EXPECT_EQ(s->main_window().language_index(), 4);
    EXPECT_EQ(config::read_stored_app_config()->language, config::UiLanguage::French);
    EXPECT_FALSE(test::save_screenshot(*s->window(), "main-window-french").empty());
}

TEST_F(Session, AShowRequestFromASecondStartShowsTheHiddenWindow) {
    auto s = start({"--korvane-start-minimized"});
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->started_minimized());
    s->window()->hide();
    ASSERT_TRUE(core_ipc::send_gui_command(core_ipc::ShowMainWindow{}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->window()->isVisible(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([] { return fs::is_empty(config::gui_commands_dir()); }, 2000));
}

TEST(UiPosterTest, RunsWorkOnTheUiThreadUntilClosed) {
    QObject context;
    UiPoster poster(&context);
    Qt::HANDLE ui = QThread::currentThreadId();
    Qt::HANDLE ran_on = nullptr;
    std::thread other([&] { EXPECT_TRUE(poster.post([&] { ran_on = QThread::currentThreadId(); })); });
    other.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran_on != nullptr; }, 1000));
    EXPECT_EQ(ran_on, ui);
    poster.close();
    bool ran = false;
    EXPECT_FALSE(poster.post([&] { ran = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace korvane
