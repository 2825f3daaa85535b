// The user's actions that reach the core through command files: the share settings (saved at once or
// after the last of a burst of edits), manual connect with its address forms, per-device sharing,
// screenshots, and the links handed to the desktop.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "config/peer_credential.hpp"
#include "glent_app/actions.hpp"
#include "gui_support.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"
#include "virtual_timers.hpp"

namespace korvane {
namespace {

using namespace glent_app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

CoreSystem healthy_core() {
    auto core = test::quiet_core_system();
    core.core_alive = [] { return true; };
    core.read_status = [] {
        core_ipc::CoreStatus s;
        s.updated_at_ms = 1'700'000'000'000;
        return std::optional(s);
    };
    return core;
}

template <class T>
std::vector<T> commands_of() {
    std::vector<T> out;
    for (auto& c : test::take_core_commands()) {
        if (auto* t = std::get_if<T>(&c)) out.push_back(*t);
    }
    return out;
}

TEST(ManualAddress, TheFormsItAccepts) {
    struct Case {
        const char* text;
        const char* target;  // empty: refused
    };
    const Case cases[] = {
        {"192.168.8.10", "192.168.8.10:19877"},
        {"192.168.8.10:5000", "192.168.8.10:5000"},
        {"fe80::1", "[fe80::1]:19877"},
        {"[fe80::1]", "[fe80::1]:19877"},
        {"[fe80::1]:5000", "[fe80::1]:5000"},
        {"peer-host", ""},
        {"peer-host:19877", ""},
        {"192.168.8.300", ""},
    };
    for (const auto& c : cases) {
        const auto addr = parse_manual_address(c.text);
        EXPECT_EQ(addr ? addr->to_string() : std::string(), c.target) << c.text;
    }
}

class Actions : public ::testing::Test {
protected:
    test::IsolatedHome home;
    MainWindow window;
    GuiState state{config::AppConfig{}};
};

TEST_F(Actions, ManualConnectReportsWhatItDid) {
    struct Case {
        const char* text;
        const char* status;
        bool ok;
    };
    const Case cases[] = {
        {"   ", "Enter a peer IP address", false},
        {" peer-host ", "Invalid address: peer-host", false},
        {"  192.168.8.10 ", "Connecting to 192.168.8.10:19877", true},
    };
    for (const auto& c : cases) {
        manual_connect(&window, state, c.text);
        EXPECT_EQ(window.status_text().toStdString(), c.status) << c.text;
        EXPECT_EQ(window.core_running(), c.ok) << c.text;
    }
    const auto sent = commands_of<core_ipc::ManualConnect>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].addr.to_string(), "192.168.8.10:19877");
    EXPECT_FALSE(sent[0].credential);
    // The address is kept as typed, and a missing credentials file now exists (empty).
    EXPECT_EQ(config::read_stored_app_config()->manual_address, "  192.168.8.10 ");
    EXPECT_TRUE(fs::exists(config::peer_credentials_path()));
    EXPECT_TRUE(config::load_peer_credentials().empty());
}

TEST_F(Actions, ManualConnectCarriesARememberedCredentialAndLeavesTheFileAlone) {
    config::PeerCredential known;
    known.addr = *SocketAddr::parse("10.1.2.3:19877");
    known.group_id = "office";
    known.password = "secret";
    ASSERT_TRUE(config::write_peer_credentials({known}));
    const auto before = read_file(config::peer_credentials_path()).value_or(std::vector<std::uint8_t>{});
    manual_connect(&window, state, "10.1.2.3");
    const auto sent = commands_of<core_ipc::ManualConnect>();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].credential);
    EXPECT_EQ(sent[0].credential->group_id, "office");
    EXPECT_EQ(read_file(config::peer_credentials_path()).value_or(std::vector<std::uint8_t>{}), before);
}

TEST_F(Actions, AnUndecodableCredentialsFileSurvivesAManualConnect) {
    const std::vector<std::uint8_t> junk{0xff, 0x01, 0x02, 'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 's', 't'};
    ASSERT_TRUE(create_private_dirs(config::peer_credentials_path().parent_path()));
    ASSERT_TRUE(write_file_atomic(config::peer_credentials_path(), junk));
    manual_connect(&window, state, "10.1.2.3");
    EXPECT_EQ(commands_of<core_ipc::ManualConnect>().size(), 1u);
    EXPECT_EQ(read_file(config::peer_credentials_path()).value_or(std::vector<std::uint8_t>{}), junk);
}

TEST_F(Actions, OnlyTheLastOfABurstOfEditsIsSavedAndAnExplicitSaveCancelsIt) {
    ManualClock clock;
    test::VirtualUiTimers timers{clock};
    auto pending = std::make_shared<PendingShareSettings>();
    auto shared = std::make_shared<GuiState>(config::AppConfig{});
    const auto core = healthy_core();
    share_settings_edited(pending, shared, timers, core, "o", "");
    timers.advance(100ms);
    share_settings_edited(pending, shared, timers, core, "of", "");
    timers.advance(100ms);
    share_settings_edited(pending, shared, timers, core, "office", "pw");
    timers.advance(349ms);
    EXPECT_TRUE(commands_of<core_ipc::UpdateSettings>().empty());
    timers.advance(1ms);
    const auto sent = commands_of<core_ipc::UpdateSettings>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (core_ipc::UpdateSettings{"office", "pw"}));
    EXPECT_EQ(config::read_stored_app_config()->share_name, "office");

    share_settings_edited(pending, shared, timers, core, "lab", "");
    save_share_settings(*pending, *shared, core, "home", "");
    timers.advance(1s);
    const auto after = commands_of<core_ipc::UpdateSettings>();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].share_name, "home");
}

TEST_F(Actions, SavingTheSameSettingsWritesNothing) {
    const auto core = healthy_core();
    save_settings(state, "office", "pw", core);
    ASSERT_EQ(commands_of<core_ipc::UpdateSettings>().size(), 1u);
    fs::remove(config::app_config_path());
    save_settings(state, "office", "pw", core);
    EXPECT_TRUE(commands_of<core_ipc::UpdateSettings>().empty());
    EXPECT_FALSE(fs::exists(config::app_config_path()));
}

TEST_F(Actions, ASettingsSaveStartsACoreThatIsNotRunning) {
    auto core = test::quiet_core_system();
    int starts = 0;
    core.start_core = [&](const fs::path&) -> Status {
        ++starts;
        return fail("refused");
    };
    test::LogRecorder log;
    save_settings(state, "office", "", core);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(log.contains("[gui:glent] failed to restart core after settings save: "));
}

TEST_F(Actions, PerDeviceSharingAndScreenshots) {
    core_ipc::CoreStatus status;
    core_ipc::CoreInputMachine m;
    m.device_id = "peer-1";
    m.devices.push_back(protocol::InputDeviceInfo{"kbd-1", "Keyboard", protocol::InputDeviceKind::Keyboard, true});
    status.machines.push_back(m);
    screen_layout::ScreenNode node;
    node.id = screen_layout::peer_id(*SocketAddr::parse("10.0.0.2:19877"));
    node.device_id = "peer-1";
    status.layout.screens.push_back(node);
    state.with([&](GuiStateFields& f) { f.last_status = status; });
    const auto shared_flag = [&] { return state.with([](GuiStateFields& f) { return f.last_status->machines[0].devices[0].shared; }); };

    window.set_input_device_control_enabled(false);
    set_input_device_shared(&window, state, "peer-1", "kbd-1", false);
    EXPECT_TRUE(commands_of<core_ipc::SetInputDeviceShared>().empty());
    EXPECT_TRUE(shared_flag());
    window.set_input_device_control_enabled(true);
    set_input_device_shared(&window, state, "peer-1", "kbd-1", false);
    EXPECT_EQ(commands_of<core_ipc::SetInputDeviceShared>(),
              (std::vector{core_ipc::SetInputDeviceShared{"peer-1", "kbd-1", false}}));
    EXPECT_FALSE(shared_flag());

    request_screenshot(state, "device:peer-1");
    const auto shots = commands_of<core_ipc::RequestScreenshot>();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].device_id, "peer-1");
    EXPECT_EQ(shots[0].addr, SocketAddr::parse("10.0.0.2:19877"));
    test::LogRecorder log;
    request_screenshot(state, "device:nobody");
    EXPECT_TRUE(commands_of<core_ipc::RequestScreenshot>().empty());
    EXPECT_TRUE(log.contains("[gui:glent] screenshot target not found key=device:nobody"));
}

TEST_F(Actions, OnlyWebAndMailLinksReachTheDesktopAsOneArgument) {
    test::StandInTools tools(home.env(), home.root() / "tools");
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "--help", "ftp://example.org/"}) {
        EXPECT_FALSE(open_external_url(refused)) << refused;
    }
    const std::string url = "https://example.org/a b?c=1;rm -rf /";
    ASSERT_TRUE(open_external_url(url));
    ASSERT_TRUE(open_external_url("mailto:support@korvane.example"));
    open_firewall_settings();
    const auto done = [&] { return tools.calls_of("xdg-open").size() == 2 && tools.calls_of("control.exe").size() == 1; };
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(tools.calls_of("xdg-open"),
              (std::vector<std::vector<std::string>>{{"xdg-open", url}, {"xdg-open", "mailto:support@korvane.example"}}));
    EXPECT_EQ(tools.calls_of("control.exe"), (std::vector<std::vector<std::string>>{{"control.exe", "firewall.cpl"}}));
}

}  // namespace
}  // namespace korvane
