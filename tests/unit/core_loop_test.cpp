// The main loop's tick on a test clock: the periodic steps, the GUI session's expiry, the events,
// the status record and the shutdown sequence.
#include <gtest/gtest.h>
#include <unistd.h>


#include "config/paths.hpp"
#include "core/commands.hpp"
#include "core/device_name.hpp"
#include "core/events.hpp"
#include "core/main_loop.hpp"
#include "core/status_writer.hpp"
#include "core_files.hpp"
#include "core_fixture.hpp"
#include "screen_layout/screen_layout.hpp"
#include "screen_layout_fixtures.hpp"
#include "util/fs.hpp"

namespace korvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using screen_layout::local_node;

class CoreLoop : public test::CoreFixture {
protected:
    const screen_layout::ScreenNode& local() const { return *local_node(state.layout); }

    // Ticks every 100 ms up to `until` (from the fixture's start) and lists when each watched call
    // happened, in milliseconds since the start.
    std::vector<int> times_of(const std::string& call, std::chrono::milliseconds until) {
        std::vector<int> at;
        for (auto t = 0ms; t <= until; t += kTickPeriod) {
            if (t > 0ms) advance(kTickPeriod);
            links.clear();
            tick();
            if (links.count(call) > 0) at.push_back(static_cast<int>(t.count()));
        }
        return at;
    }

    std::optional<screen_layout::ScreenLayout> saved_layout() const {
        auto bytes = read_file(*config::screen_layout_path());
        if (!bytes) return std::nullopt;
        return screen_layout::decode_stored_screen_layout(*bytes);
    }
};

TEST_F(CoreLoop, TheFirstTickWritesTheStatus) {
    tick();
    auto first = test::read_status();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->seq, 1u);
    EXPECT_EQ(first->updated_at_ms, clock.unix_ms());
}

TEST_F(CoreLoop, PeriodicStepsRunAtTheirIntervals) {
    EXPECT_EQ(times_of("enumerate_input_devices", 6000ms), (std::vector<int>{2000, 4000, 6000}));
}

TEST_F(CoreLoop, PeerCheckEveryFiveSecondsAndStatusEveryQuarterSecond) {
    std::vector<int> peer_checks, status_seqs;
    for (auto t = 0ms; t <= 10000ms; t += kTickPeriod) {
        if (t > 0ms) advance(kTickPeriod);
        links.clear();
        tick();
        if (links.count("any_peer_connected")) peer_checks.push_back(static_cast<int>(t.count()));
    }
    EXPECT_EQ(peer_checks, (std::vector<int>{5000, 10000}));
    // 0, 300, 600, ... 9900 ms: a write whenever 250 ms have passed since the last one.
    EXPECT_EQ(state.status_seq, 34u);
    EXPECT_EQ(test::read_status()->seq, 34u);
}

TEST_F(CoreLoop, ThePeerCheckSendsTheShareStateOnlyWhenAPeerIsConnected) {
    struct Case {
        std::optional<bool> peers;
        std::size_t broadcasts;
    };
    const Case cases[] = {{true, 1}, {false, 0}, {std::nullopt, 0}};
    for (const auto& c : cases) {
        links.peers = c.peers;
        advance(kPeerCheckInterval);
        links.clear();
        tick();
        EXPECT_EQ(links.count("any_peer_connected"), 1u);
        EXPECT_EQ(links.count("broadcast_share_state"), c.broadcasts);
    }
}

TEST_F(CoreLoop, ADeviceListInAnotherOrderCountsAsChanged) {
    const protocol::InputDeviceInfo keyboard{"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, true};
    const protocol::InputDeviceInfo mouse{"m1", "Mouse", protocol::InputDeviceKind::Mouse, true};
    struct Case {
        std::vector<protocol::InputDeviceInfo> devices;
        bool announced;
    };
    const Case cases[] = {
        {{keyboard, mouse}, true},
        {{keyboard, mouse}, false},
        {{mouse, keyboard}, true},
        {{mouse, {"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, false}}, true},
        {{mouse, {"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, false}}, false},
    };
    for (const auto& c : cases) {
        links.devices = c.devices;
        // A withheld keyboard reaches the list through the preferences.
        state.input_preferences.clear();
        if (!c.devices[1].shared) state.input_preferences.insert("k1");
        advance(kDeviceEnumerationInterval);
        links.clear();
        tick();
        EXPECT_EQ(state.local_devices, c.devices);
        EXPECT_EQ(links.count("broadcast_input_devices " + c.devices[0].id + "," + c.devices[1].id), c.announced ? 1u : 0u);
    }
}

TEST_F(CoreLoop, AHeartbeatExpiresAtFourWholeSeconds) {
    test::LogRecorder logs;
    const std::string expired = "[core] GUI session expired; local share endpoint disabled, relay remains active";
    apply_core_command(state, core_ipc::GuiSessionHeartbeat{"gui-1"});
    ASSERT_TRUE(local().online);
    advance(3900ms);
    tick();
    EXPECT_TRUE(state.gui_session_id);
    EXPECT_FALSE(logs.contains(expired));
    advance(100ms);
    links.clear();
    tick();
    EXPECT_FALSE(state.gui_session_id);
    EXPECT_FALSE(state.last_gui_heartbeat);
    EXPECT_FALSE(local().online);
    EXPECT_EQ(logs.count(expired), 1u);
    EXPECT_EQ(links.count("broadcast_layout"), 1u);
    EXPECT_EQ(links.count("stop_input_capture"), 0u) << "sharing was off";
    advance(10s);
    tick();
    EXPECT_EQ(logs.count(expired), 1u) << "a session expires once";
}

TEST_F(CoreLoop, ExpiryWithNothingToTakeDownChangesNothing) {
    test::LogRecorder logs;
    state.gui_session_id = "gui-1";
    state.last_gui_heartbeat = clock.now();
    ASSERT_FALSE(local().online);
    const auto before = state.layout;
    advance(5s);
    expire_gui_session(state, clock.now());
    EXPECT_FALSE(state.gui_session_id);
    EXPECT_EQ(state.layout, before);
    EXPECT_TRUE(links.calls.empty());
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(CoreLoop, ExpiryWhileSharingTakesTheLocalScreenOfflineAndDisabled) {
    apply_core_command(state, core_ipc::GuiSessionHeartbeat{"gui-1"});
    apply_core_command(state, core_ipc::SetSharing{true});
    ASSERT_TRUE(state.sharing_enabled);
    ASSERT_TRUE(local().enabled);
    advance(4s);
    links.clear();
    tick();
    EXPECT_FALSE(state.sharing_enabled);
    EXPECT_FALSE(local().online);
    EXPECT_FALSE(local().enabled);
    ASSERT_GE(links.calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(links.calls.begin(), links.calls.begin() + 4),
              (std::vector<std::string>{"stop_input_capture", "publish_layout_to_router", "broadcast_share_state",
                                        "broadcast_layout"}));
    EXPECT_EQ(links.count("broadcast_layout"), 1u);
    auto saved = saved_layout();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(local_node(*saved)->online);
    EXPECT_FALSE(local_node(*saved)->enabled);
    EXPECT_FALSE(test::read_status()->sharing_enabled);
}

TEST_F(CoreLoop, AShutdownEndsTheTickBeforeEverythingElseAndTheStatusFileGoes) {
    tick();
    ASSERT_TRUE(fs::exists(config::core_state_path()));
    links.port = 19877;
    state.gui_session_id = "gui-1";
    state.last_gui_heartbeat = clock.now() - 10s;
    test::write_command(core_ipc::SetSharing{true});
    test::write_command(core_ipc::Shutdown{});
    test::write_command(core_ipc::SetSharing{false});
    advance(kStatusWriteInterval);
    test::LogRecorder logs;
    EXPECT_TRUE(core_tick(state, clock.now()));
    EXPECT_TRUE(state.sharing_enabled) << "the command after the Shutdown is discarded";
    EXPECT_TRUE(state.gui_session_id) << "no expiry in a tick that shuts down";
    EXPECT_EQ(state.status_seq, 1u) << "no status write either";
    EXPECT_TRUE(test::command_folder_names().empty());

    links.clear();
    shut_down();
    EXPECT_FALSE(state.keep_running->load());
    EXPECT_EQ(links.calls, (std::vector<std::string>{"stop_input_capture", "stop_network"}));
    EXPECT_EQ(links.listen_port(), 0);
    EXPECT_FALSE(fs::exists(config::core_state_path()));
    ASSERT_FALSE(logs.records().empty());
    EXPECT_EQ(logs.records().back().message, "[core] runtime stopped");
    EXPECT_EQ(logs.records().back().target, "korvane::core");
}

// A part that takes a few looks before it has finished, and says when it is asked and destroyed.
class SlowPart final : public CorePart {
public:
    SlowPart(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    ~SlowPart() override { log_.push_back(name_ + " destroyed"); }
    void request_stop() override { log_.push_back("stop " + name_); asked_ = true; }
    bool finished() const override { return asked_ && ++looks_ > 3; }

private:
    std::string name_;
    std::vector<std::string>& log_;
    bool asked_ = false;
    mutable int looks_ = 0;
};

TEST_F(CoreLoop, TheShutdownStopsThePartsAfterTheNetworkLastStartedFirstEachToItsEnd) {
    for (const char* name : {"discovery", "route", "clipboard"}) state.parts.push_back(std::make_unique<SlowPart>(name, links.calls));
    links.clear();
    test::LogRecorder logs;
    shut_down();
    EXPECT_EQ(links.calls, (std::vector<std::string>{"stop_input_capture", "stop_network", "stop clipboard",
                                                     "clipboard destroyed", "stop route", "route destroyed",
                                                     "stop discovery", "discovery destroyed"}));
    EXPECT_TRUE(state.parts.empty());
    EXPECT_EQ(logs.count("[core] runtime stopped"), 1u);
}

TEST_F(CoreLoop, StatusRecordFollowsTheState) {
    namespace sl = screen_layout;
    auto& screens = state.layout.screens;
    screens.push_back(test::peer_node(5, {.x = 1920, .online = true, .device_id = "peer-5"}));
    screens.push_back(test::peer_node(6, {.x = -1920, .online = false}));
    for (const char* e : {"a", "b", "a"}) push_recent_error(state, e);
    state.local_devices = {{"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, true}};
    state.remote_input_devices["peer-5"] = {"peer-5", "Five", {{"m5", "Mouse", protocol::InputDeviceKind::Mouse, false}}, false};
    links.focus = {"peer-5", std::nullopt};
    links.port = 19878;

    struct Case {
        std::string label;
        std::string shown;
    };
    const Case cases[] = {{"   ", device_name()}, {"  Desk  ", "  Desk  "}};
    for (const auto& c : cases) {
        local_node(state.layout)->label = c.label;
        auto s = build_core_status(state, 9, 1234);
        EXPECT_EQ(s.seq, 9u);
        EXPECT_EQ(s.updated_at_ms, 1234u);
        EXPECT_TRUE(s.running);
        EXPECT_TRUE(s.input_available);
        EXPECT_EQ(s.status_text, "Sharing input");
        EXPECT_EQ(s.listen_port, 19878);
        EXPECT_EQ(s.peer_count, 1u);
        EXPECT_EQ(s.layout, state.layout);
        EXPECT_EQ(s.active_device_id, "peer-5");
        EXPECT_FALSE(s.focus_source_device_id);
        EXPECT_FALSE(s.transfer);
        EXPECT_EQ(s.recent_errors, (std::vector<std::string>{"a", "b"}));
        ASSERT_EQ(s.machines.size(), 2u);
        EXPECT_EQ(s.machines[0], (core_ipc::CoreInputMachine{state.local_device_id, c.shown, true, state.local_devices}));
        EXPECT_EQ(s.machines[1], (core_ipc::CoreInputMachine{"peer-5", "Five", false, {{"m5", "Mouse", protocol::InputDeviceKind::Mouse, false}}}));
    }
}

TEST_F(CoreLoop, AFailedStatusWriteStillCountsAndIsLogged) {
    // A folder in the status file's place that the rename cannot replace, so the first write fails.
    fs::create_directories(config::core_state_path() / "x");
    test::LogRecorder logs;
    tick();
    EXPECT_FALSE(test::read_status());
    EXPECT_EQ(logs.count("[core:ipc] failed to write status: cannot replace " + config::core_state_path().string()),
              1u);
    fs::remove_all(config::core_state_path());
    advance(kStatusWriteInterval);
    tick();
    ASSERT_TRUE(test::read_status());
    EXPECT_EQ(test::read_status()->seq, 2u);
    EXPECT_EQ(test::read_status()->listen_port, 0) << "no listener bound yet";
}

TEST_F(CoreLoop, ListeningAndListenFailuresAreLoggedAndTheUserSeesOnlyWhatTheyCanFix) {
    test::LogRecorder logs;
    post(net::Listening{19877});
    post(net::ListenFailed{"Failed to listen on TCP ports 19877-19886", "address in use"});
    post(net::ListenFailed{"Failed to listen on TCP ports 19877-19886", "address in use"});
    post(net::ListenFailed{"failed to connect to 10.0.0.2:19877", "tcp port closed"});
    post(net::PeerAuthRejected{"d", "m", "g", SocketAddr::v4({10, 0, 0, 2}, 19877)});
    handle_core_events(state);
    EXPECT_TRUE(logs.contains("[core] listening on 19877"));
    EXPECT_EQ(logs.count("[core] Failed to listen on TCP ports 19877-19886: address in use"), 2u);
    EXPECT_EQ(state.recent_errors,
              (std::deque<std::string>{"Failed to listen on TCP ports 19877-19886: address in use"}));
    EXPECT_EQ(state.events.size(), 0u);
}

TEST(ListenFailure, WhoIsTold) {
    struct Case {
        const char* summary;
        const char* detail;
        bool told;
    };
    const Case cases[] = {
        {"Failed to listen on TCP ports 19877-19886", "address in use", true},
        {"TCP accept failed", "too many open files", true},
        {"listener stopped", "blocked by the Firewall", true},
        {"listener stopped", "TCP port 19877 unavailable", true},
        {"listener stopped", "Permission denied", true},
        {"listener stopped", "something else", false},
        {"Failed to connect to 10.0.0.2", "firewall", false},
        {"Connection to peer lost", "tcp port", false},
        {"Rejected peer 10.0.0.2", "permission", false},
        {"peer 10.0.0.2 closed", "permission", false},
        {"failed to listen", "the peer refused the connection", false},
        {"failed to listen", "timed out reaching 10.0.0.2", false},
        {"failed to listen", "peer idle timeout", false},
        {"failed to listen", "wrong group id or password", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listen_failure_is_for_user(c.summary, c.detail), c.told) << c.summary << " / " << c.detail;
    }
}

}  // namespace
}  // namespace korvane::core
