// The core's handling of the GUI's command files: which files are taken and in what order, and what
// each command does to the run state and asks of the rest of the core.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "config/app_config.hpp"
#include "config/input_devices.hpp"
#include "config/paths.hpp"
#include "core/commands.hpp"
#include "core_files.hpp"
#include "core_fixture.hpp"
#include "hex.hpp"
#include "screen_layout/screen_layout.hpp"
#include "screen_layout_fixtures.hpp"
#include "util/fs.hpp"

namespace korvane::core {
namespace {

namespace fs = std::filesystem;
namespace sl = screen_layout;
using namespace core_ipc;
using test::hex;

class CoreCommands : public test::CoreFixture {
protected:
    bool apply(CoreCommand c) { return apply_core_command(state, std::move(c)); }
    const sl::ScreenNode& local() const { return *sl::local_node(state.layout); }
    std::string identity_name() const { return links.identity.get().group_id; }
    std::optional<std::string> identity_password() const { return links.identity.get().password; }
};

TEST_F(CoreCommands, FilesAreAppliedOldestNameFirstWhateverTheListingOrder) {
    test::put_command_file("200-9.cmd", hex("01000000 00"));
    test::put_command_file("100-9.cmd", hex("01000000 01"));
    test::put_command_file("tmp-9-300", hex("03000000"));
    EXPECT_FALSE(handle_ipc_commands(state));
    EXPECT_FALSE(state.sharing_enabled) << "true at 100, then false at 200";
    EXPECT_EQ(test::command_folder_names(), std::vector<std::string>{"tmp-9-300"})
        << "a temporary file is neither read nor removed";
}

TEST_F(CoreCommands, AnUnreadableFileIsLoggedAndRemovedAndTheRestIsApplied) {
    test::LogRecorder logs;
    auto bad = test::put_command_file("100-9.cmd", hex("0b000000"));
    test::put_command_file("200-9.cmd", hex("01000000 01"));
    EXPECT_FALSE(handle_ipc_commands(state));
    EXPECT_TRUE(state.sharing_enabled);
    EXPECT_TRUE(test::command_folder_names().empty());
    auto records = logs.records();
    auto it = std::find_if(records.begin(), records.end(), [](auto& r) { return r.message.starts_with("[core:ipc] ignored"); });
    ASSERT_NE(it, records.end());
    EXPECT_EQ(it->message, "[core:ipc] ignored unreadable command " + bad.string());
    EXPECT_EQ(it->target, "korvane::core_ipc");
    EXPECT_EQ(it->level, logging::Level::Warn);
}

// What a careless or hostile local user can put among the command files: each is taken as unreadable
// without being followed, waited on or read whole, removed, and the good command after it applies.
TEST_F(CoreCommands, FifosLinksAndOversizedFilesAreRemovedUnreadWithoutStallingTheTick) {
    test::TempDir outside;
    const auto obeyed = outside / "shutdown.cmd";
    test::put_file(obeyed, hex("03000000"));
    const auto dir = config::ipc_commands_dir();
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "100-9.cmd").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "101-9.cmd");
    fs::create_symlink(obeyed, dir / "102-9.cmd");
    {
        std::ofstream big(dir / "103-9.cmd", std::ios::binary);
        big << "\x02";  // what follows is a hole: a huge heartbeat, cheap to make
    }
    fs::resize_file(dir / "103-9.cmd", kMaxCommandFileSize + 1);
    test::put_command_file("200-9.cmd", hex("01000000 01"));

    test::LogRecorder logs;
    auto tick = std::async(std::launch::async, [&] { return handle_ipc_commands(state); });
    if (tick.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // A reader stuck in the FIFO: give it a writer so that the test can end, and fail.
        int fd = ::open((dir / "100-9.cmd").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "the command files stalled the tick";
    }
    EXPECT_FALSE(tick.get()) << "the linked Shutdown outside the folder is not obeyed";
    EXPECT_TRUE(state.sharing_enabled) << "the good command after them still applies";
    EXPECT_TRUE(test::command_folder_names().empty());
    for (const char* name : {"100-9.cmd", "101-9.cmd", "102-9.cmd", "103-9.cmd"}) {
        EXPECT_EQ(logs.count("[core:ipc] ignored unreadable command " + (dir / name).string()), 1u) << name;
    }
    EXPECT_EQ(read_file(obeyed).value(), hex("03000000")) << "the link's target is left alone";
}

TEST_F(CoreCommands, AShutdownEndsTheBatchAndDiscardsWhatFollows) {
    test::LogRecorder logs;
    test::put_command_file("100-9.cmd", hex("01000000 01"));
    test::put_command_file("200-9.cmd", hex("03000000"));
    test::put_command_file("300-9.cmd", hex("01000000 00"));
    EXPECT_TRUE(handle_ipc_commands(state));
    EXPECT_TRUE(state.sharing_enabled);
    EXPECT_TRUE(test::command_folder_names().empty()) << "every file of the batch is gone";
    EXPECT_TRUE(logs.contains("[core:ipc] shutdown requested"));
    EXPECT_FALSE(logs.contains("sharing state requested: enabled=false"));
}

TEST_F(CoreCommands, HeartbeatsAttachTheSessionOnceAndThenOnlyRefreshIt) {
    test::LogRecorder logs;
    const std::string attached = "[core:ipc] GUI session attached; local endpoint may be shared";
    apply(GuiSessionHeartbeat{"gui-1"});
    EXPECT_EQ(state.gui_session_id, "gui-1");
    EXPECT_EQ(state.last_gui_heartbeat, clock.now());
    EXPECT_TRUE(local().online);
    EXPECT_EQ(links.calls, (std::vector<std::string>{"publish_layout_to_router", "broadcast_share_state"}));
    advance(std::chrono::seconds(1));
    links.clear();
    apply(GuiSessionHeartbeat{"gui-1"});
    EXPECT_EQ(state.last_gui_heartbeat, clock.now());
    EXPECT_TRUE(links.calls.empty());
    apply(GuiSessionHeartbeat{"gui-2"});
    EXPECT_EQ(logs.count(attached), 2u) << "a new session attaches again";
}

TEST_F(CoreCommands, SharingOnAndOff) {
    links.devices = {{"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, true}};
    state.local_devices = links.devices;
    apply(SetSharing{true});
    EXPECT_TRUE(state.sharing_enabled);
    EXPECT_TRUE(local().online);
    EXPECT_TRUE(local().enabled);
    EXPECT_EQ(links.calls, (std::vector<std::string>{"set_capturing true", "apply_input_capture_settings k1",
                                                     "start_input_capture", "publish_layout_to_router",
                                                     "broadcast_share_state", "broadcast_layout"}));
    links.clear();
    apply(SetSharing{false});
    EXPECT_FALSE(state.sharing_enabled);
    EXPECT_FALSE(local().enabled);
    EXPECT_TRUE(local().online);
    EXPECT_EQ(links.calls, (std::vector<std::string>{"stop_input_capture", "publish_layout_to_router",
                                                     "broadcast_share_state", "broadcast_layout"}));
    auto saved = sl::decode_stored_screen_layout(*read_file(*config::screen_layout_path()));
    EXPECT_FALSE(sl::local_node(*saved)->enabled);
}

TEST_F(CoreCommands, SettingsTrimTheShareNameAndKeepThePasswordAsTyped) {
    struct Case {
        std::string name;
        std::string password;
        std::string stored_name;
        bool configured;
        bool reconnects;
    };
    const Case cases[] = {
        {"  office  ", " pw ", "office", true, true},
        {"office", " pw ", "office", true, false},
        {"office", "", "office", true, true},
        {" \t ", "", "", false, true},
        {"", "", "", false, false},
    };
    for (const auto& c : cases) {
        test::LogRecorder logs;
        links.clear();
        apply(UpdateSettings{c.name, c.password});
        auto saved = config::read_stored_app_config();
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(saved->share_name, c.stored_name);
        EXPECT_EQ(saved->password, c.password);
        EXPECT_EQ(state.share_name, c.stored_name);
        EXPECT_EQ(identity_name(), c.stored_name);
        EXPECT_EQ(identity_password(), c.password.empty() ? std::nullopt : std::optional<std::string>(c.password));
        EXPECT_TRUE(logs.contains(std::string("[core:ipc] settings updated share_name_configured=") +
                                  (c.configured ? "true" : "false")));
        EXPECT_EQ(links.count("clear_peer_table"), c.reconnects ? 1u : 0u) << '"' << c.name << '"';
    }
}

// The sessions dropped with the old share post nothing when they end, so the command takes their
// peers offline itself.
TEST_F(CoreCommands, ANewShareTakesThePeersOfTheOldOneOffline) {
    state.layout.screens.push_back(test::peer_node(2, {.x = 1920, .device_id = "dev-b"}));
    state.remote_input_devices["dev-b"] = {"dev-b", "B", {}, true};
    links.connected_peers = {net::PeerDisconnected{"dev-b", test::addr4(2)}};
    apply(UpdateSettings{"elsewhere", "pw"});
    EXPECT_EQ(links.count("clear_peer_table"), 1u);
    EXPECT_FALSE(state.layout.screens.back().online);
    EXPECT_FALSE(state.remote_input_devices["dev-b"].online);
}

// The GUI saves the language, the manual address and autostart itself; a settings command that
// arrives later changes only the share name and the password in the file.
TEST_F(CoreCommands, SettingsKeepWhatTheGuiSavedMeanwhile) {
    auto gui = state.config;
    gui.language = config::UiLanguage::German;
    gui.manual_address = "10.0.0.9:19877";
    gui.autostart = false;
    ASSERT_TRUE(config::write_app_config(gui));
    apply(UpdateSettings{"office", "pw"});
    auto saved = config::read_stored_app_config();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->language, config::UiLanguage::German);
    EXPECT_EQ(saved->manual_address, "10.0.0.9:19877");
    EXPECT_FALSE(saved->autostart);
    EXPECT_EQ(saved->share_name, "office");
    EXPECT_EQ(saved->password, "pw");
    EXPECT_EQ(saved->device_id, state.local_device_id);
}

TEST_F(CoreCommands, ManualConnectHandsTheAddressAndCredentialOn) {
    test::LogRecorder logs;
    const auto addr = SocketAddr::v4({10, 0, 0, 2}, 19877);
    apply(ManualConnect{addr, config::PeerCredential{addr, std::nullopt, "", "office", "pw"}});
    EXPECT_TRUE(logs.contains("[core:ipc] manual connect requested: 10.0.0.2:19877"));
    EXPECT_EQ(links.calls, std::vector<std::string>{"manual_connect 10.0.0.2:19877 office"});
}

TEST_F(CoreCommands, AGuiLayoutIsCompactedStampedAndFollowedBySharing) {
    test::LogRecorder logs;
    sl::ScreenLayout gui;
    gui.layout_version = 5;
    gui.screens = {test::local_node_at({.online = true, .enabled = true, .device_id = state.local_device_id}),
                   test::peer_node(2, {.x = 100, .y = 100})};
    gui.deleted = {test::peer_node(3, {})};
    apply(ApplyScreenLayout{gui});
    const std::uint64_t source = sl::device_source_id(state.local_device_id);
    EXPECT_FALSE(local().online) << "no GUI session yet";
    EXPECT_EQ(state.layout.layout_version, clock.unix_ms());
    EXPECT_EQ(state.layout.layout_source_id, source);
    for (auto* list : {&state.layout.screens, &state.layout.deleted}) {
        for (auto& n : *list) {
            EXPECT_EQ(n.geometry_version, clock.unix_ms());
            EXPECT_EQ(n.geometry_source_id, source);
        }
    }
    EXPECT_NE(state.layout.screens[1].x, 100) << "the overlapping peer screen was moved";
    EXPECT_TRUE(state.sharing_enabled) << "the Local screen came enabled";
    EXPECT_EQ(links.calls, (std::vector<std::string>{"set_capturing true", "publish_layout_to_router", "broadcast_layout"}));
    // The counts as a layout message carries them: its recent list also names the deleted machine.
    EXPECT_TRUE(logs.contains(fmt::format("[core:layout] GUI layout stamped source={} version={} screens=2 deleted=1 recent=1",
                                          source, clock.unix_ms())));
    auto saved = sl::decode_stored_screen_layout(*read_file(*config::screen_layout_path()));
    EXPECT_EQ(saved->layout_version, clock.unix_ms());

    // At the largest version the version stays; a layout without a Local screen ends sharing.
    gui.layout_version = UINT64_MAX;
    gui.screens = {test::peer_node(2, {})};
    links.clear();
    apply(ApplyScreenLayout{gui});
    EXPECT_EQ(state.layout.layout_version, UINT64_MAX);
    EXPECT_FALSE(state.sharing_enabled);
    EXPECT_EQ(links.calls, (std::vector<std::string>{"stop_input_capture", "publish_layout_to_router", "broadcast_layout"}));
}

TEST_F(CoreCommands, ScreenshotsLocallyRemotelyOrNotAtAll) {
    const auto peer = SocketAddr::v4({10, 0, 0, 5}, 19877);
    state.layout.screens.push_back(test::make_node(sl::peer_id(peer), {.device_id = "peer-5"}));
    const auto id = clock.unix_ms();
    struct Case {
        std::optional<std::string> device;
        std::optional<SocketAddr> addr;
        std::string call;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, fmt::format("start_screenshot_capture {}", id)},
        {"  ", std::nullopt, fmt::format("start_screenshot_capture {}", id)},
        {state.local_device_id, std::nullopt, fmt::format("start_screenshot_capture {}", id)},
        {" peer-5 ", std::nullopt, fmt::format("request_remote_screenshot 10.0.0.5:19877 peer-5 {}", id)},
        {"nobody", SocketAddr::v4({10, 0, 0, 7}, 19877), fmt::format("request_remote_screenshot 10.0.0.7:19877 nobody {}", id)},
        {std::nullopt, SocketAddr::v4({10, 0, 0, 7}, 19877), fmt::format("request_remote_screenshot 10.0.0.7:19877 - {}", id)},
    };
    for (const auto& c : cases) {
        links.clear();
        apply(RequestScreenshot{c.device, c.addr});
        EXPECT_EQ(links.calls, std::vector<std::string>{c.call}) << c.device.value_or("-");
    }
    EXPECT_TRUE(state.recent_errors.empty());

    test::LogRecorder logs;
    links.clear();
    apply(RequestScreenshot{"nobody", std::nullopt});
    apply(RequestScreenshot{"nobody", std::nullopt});
    EXPECT_TRUE(links.calls.empty());
    EXPECT_EQ(logs.count("[core:ipc] screenshot target unavailable device=Some(\"nobody\") addr=None"), 2u);
    EXPECT_EQ(state.recent_errors, std::deque<std::string>{"Screenshot target is unavailable"});
}

TEST_F(CoreCommands, DeviceSharingOfThisMachineAndOfOthers) {
    links.devices = {{"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, true}};
    const std::uint64_t source = sl::device_source_id(state.local_device_id);
    const std::uint64_t version = clock.unix_ms();

    apply(SetInputDeviceShared{state.local_device_id, "k1", true});
    EXPECT_EQ(state.sharing_versions.at("k1"), (SharingVersion{version, source}));
    EXPECT_TRUE(links.calls.empty()) << "already shared: nothing to send";
    EXPECT_FALSE(fs::exists(*config::input_devices_path()));

    apply(SetInputDeviceShared{state.local_device_id, "k1", false});
    EXPECT_EQ(config::load_input_preferences(), config::WithheldInputDevices{"k1"});
    EXPECT_EQ(links.calls, (std::vector<std::string>{"enumerate_input_devices", "apply_input_capture_settings k1",
                                                     "broadcast_input_devices k1"}));
    EXPECT_FALSE(state.local_devices.at(0).shared);

    links.clear();
    apply(SetInputDeviceShared{"other", "m9", true});
    EXPECT_EQ(links.calls,
              std::vector<std::string>{fmt::format("broadcast_input_device_sharing other m9 true {} {}", version, source)});
    EXPECT_FALSE(state.sharing_versions.contains("m9"));
}

TEST_F(CoreCommands, ReloadingThePreferencesRebuildsAndAnnouncesTheDevices) {
    links.devices = {{"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, true}};
    ASSERT_TRUE(config::save_input_preferences({"k1"}));
    apply(ReloadInputPreferences{});
    EXPECT_EQ(state.input_preferences, config::WithheldInputDevices{"k1"});
    EXPECT_FALSE(state.local_devices.at(0).shared);
    EXPECT_EQ(links.calls.back(), "broadcast_input_devices k1");
    links.clear();
    apply(Reserved9{});
    apply(Reserved10{});
    EXPECT_TRUE(links.calls.empty());
}

}  // namespace
}  // namespace korvane::core
