// One status tick on the UI thread, without a window on screen: the sharing state reconciled with the
// core's, the drag guard, the tray's clicks, the render signature, and every property the status feeds;
// with the small texts it is made of (peer count, byte sizes, transfer line, permission notice) and
// the local address cache.
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "glent_app/local_address.hpp"
#include "glent_app/status_texts.hpp"
#include "glent_app/status_view.hpp"
#include "gui_support.hpp"
#include "screen_layout_fixtures.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"
#include "util/local_ipv4.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
namespace sl = screen_layout;
using namespace glent_app;
using namespace std::chrono_literals;
using core_ipc::CoreCommand;
using core_ipc::SetSharing;

struct Tick : ::testing::Test {
    test::IsolatedHome home;
    ManualClock clock;
    MainWindow w;
    GuiState state{config::AppConfig{}};
    std::vector<std::string> calls;

    StatusEnv env() {
        StatusEnv e;
        e.clock = clock;
        e.local_address = [] { return std::string("10.1.2.3"); };
        e.show_main_window = [this] { calls.push_back("show"); };
        e.hide_main_window = [this] { calls.push_back("hide"); };
        e.quit = [this] { calls.push_back("quit"); };
        return e;
    }

    void apply(std::optional<CoreStatusSnapshot> s, std::vector<std::uint8_t> tray = {},
               std::vector<core_ipc::GuiCommand> commands = {}) {
        apply_core_status(&w, state, StatusDelivery{std::move(s), std::move(commands), std::move(tray)}, env());
    }

    // A status `age_ms` old with a Local screen and one peer.
    CoreStatusSnapshot status(std::int64_t age_ms = 0, bool sharing = true) {
        CoreStatusSnapshot s;
        s.seq = 7;
        s.updated_at_ms = static_cast<u128>(static_cast<std::int64_t>(clock.unix_ms()) - age_ms);
        s.sharing_enabled = sharing;
        s.listen_port = 19877;
        s.peer_count = 1;
        s.layout.screens = {test::local_node_at({.enabled = sharing, .device_id = "me"}),
                            test::peer_node(5, {.x = 1920, .device_id = "peer"})};
        return s;
    }

    GuiStateFields fields() { return state.with([](GuiStateFields& f) { return f; }); }
    void set(const std::function<void(GuiStateFields&)>& f) { state.with(f); }
    std::vector<CoreCommand> commands() { return test::take_core_commands(); }
};

TEST_F(Tick, ACoreThatComesBackWithSharingOffIsAskedOnceAndTheWindowKeepsShowingItOn) {
    test::LogRecorder logs;
    // The user wants sharing (the start value); the restarted core reports it off.
    apply(status(0, false));
    EXPECT_EQ(commands(), (std::vector<CoreCommand>{SetSharing{true}}));
    EXPECT_TRUE(logs.contains("[gui:glent] replaying desired sharing state after core/status mismatch: desired=true status=false seq=7"));
    EXPECT_TRUE(w.sharing_enabled());
    EXPECT_EQ(w.status_text(), "Running");
    auto f = fields();
    ASSERT_TRUE(f.last_status);
    EXPECT_TRUE(f.last_status->sharing_enabled);
    EXPECT_TRUE(sl::local_node(f.last_status->layout)->enabled);

    // Up to 3 s the requested state is shown and nothing is sent again.
    clock.advance(2900ms);
    apply(status(0, false));
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(w.sharing_enabled());
    EXPECT_TRUE(fields().pending_sharing_since);

    // Then the wait runs out with a warning, and the next fresh mismatch asks again.
    clock.advance(200ms);
    apply(status(0, false));
    EXPECT_TRUE(logs.contains("[gui:glent] core sharing ack timed out: desired=true status=false seq=7"));
    EXPECT_FALSE(fields().pending_sharing_since);
    EXPECT_FALSE(w.sharing_enabled());
    EXPECT_TRUE(commands().empty());
    apply(status(0, false));
    EXPECT_EQ(commands(), (std::vector<CoreCommand>{SetSharing{true}}));
}

TEST_F(Tick, ReconciliationCases) {
    struct Case {
        const char* name;
        bool desired;
        std::optional<bool> pending;  // the pending value, requested 1 s ago
        std::int64_t age_ms;
        bool core_sharing;
        std::vector<CoreCommand> sent;
        bool still_pending;
        bool shown;
    };
    const Case cases[] = {
        {"nothing pending, in step", true, std::nullopt, 0, true, {}, false, true},
        {"nothing pending, stale mismatch", true, std::nullopt, 3000, false, {}, false, false},
        {"confirmed", false, false, 0, false, {}, false, false},
        {"under 3 s", false, false, 0, true, {}, true, false},
        {"pending and stale: freshness not asked", true, true, 9000, false, {}, true, true},
    };
    for (const auto& c : cases) {
        set([&](GuiStateFields& f) {
            f = GuiStateFields{};
            f.desired_sharing = c.desired;
            if (c.pending) {
                f.pending_sharing = *c.pending;
                f.pending_sharing_since = clock.now() - 1s;
            }
        });
        apply(status(c.age_ms, c.core_sharing));
        EXPECT_EQ(commands(), c.sent) << c.name;
        EXPECT_EQ(fields().pending_sharing_since.has_value(), c.still_pending) << c.name;
        EXPECT_EQ(w.sharing_enabled(), c.shown) << c.name;
    }
}

TEST_F(Tick, AReplayThatCannotBeWrittenIsLoggedAndNothingIsPending) {
    // A file where the commands folder should be: no command file can be written.
    test::put_file(config::ipc_commands_dir(), {1});
    test::LogRecorder logs;
    apply(status(0, false));
    EXPECT_TRUE(logs.contains("[gui:glent] failed to replay sharing state to core: "));
    EXPECT_FALSE(fields().pending_sharing_since);
    EXPECT_FALSE(w.sharing_enabled());
}

TEST_F(Tick, TheDragGuardKeepsTheEditedLayoutAndExpiresWithOneWarning) {
    apply(status());
    const auto cards_before = w.screen_cards_model()->rows();
    // A drag is under way; the core meanwhile reports a layout of its own.
    auto edited = fields().last_status->layout;
    edited.screens[1].x = -1920;
    set([&](GuiStateFields& f) {
        f.last_status->layout = edited;
        f.drag_starts["device:peer"] = CardDragStart{};
        f.drag_guard_since = clock.now();
    });
    auto moved = status();
    moved.layout.screens[1].y = 600;
    test::LogRecorder logs;
    clock.advance(2s);  // exactly 2 s: still active
    apply(moved);
    EXPECT_EQ(fields().last_status->layout, edited);
    EXPECT_EQ(w.screen_cards_model()->rows(), cards_before);

    clock.advance(1ms);
    apply(moved);
    apply(moved);
    EXPECT_EQ(logs.count("[gui:glent] clearing stale drag guard so remote layout can refresh"), 1u);
    const auto f = fields();
    EXPECT_TRUE(f.drag_starts.empty());
    EXPECT_FALSE(f.drag_guard_since);
    EXPECT_EQ(f.last_status->layout, moved.layout);
    EXPECT_EQ(w.screen_cards_model()->rows()[1].position_text, "(1920, 600)");
}

TEST_F(Tick, OnlyAChangeOfWhatIsShownRewritesTheWindow) {
    apply(status());
    w.set_status_text("marker");
    auto next = status();
    next.seq = 8;
    next.updated_at_ms += 250;
    apply(next);
    EXPECT_EQ(w.status_text(), "marker");
    next.peer_count = 2;
    apply(next);
    EXPECT_EQ(w.status_text(), "Running");
    EXPECT_EQ(w.peer_count_text(), "2 connected");
}

TEST_F(Tick, TheSignatureCoversEveryShownFieldButNotTheSequenceOrTheStamp) {
    const auto base = status();
    const auto sig = [](const std::optional<CoreStatusSnapshot>& s, bool fresh = true, std::string a = "10.1.2.3") {
        return render_signature(s, fresh, a);
    };
    auto same = base;
    same.seq = 99;
    same.updated_at_ms = 1;
    EXPECT_EQ(sig(base), sig(same));
    std::vector<std::function<void(CoreStatusSnapshot&)>> changes = {
        [](auto& s) { s.running = !s.running; },
        [](auto& s) { s.sharing_enabled = !s.sharing_enabled; },
        [](auto& s) { s.listen_port = 19878; },
        [](auto& s) { s.peer_count = 3; },
        [](auto& s) { s.status_text = "x"; },
        [](auto& s) { s.input_available = false; },
        [](auto& s) { s.active_device_id = "me"; },
        [](auto& s) { s.focus_source_device_id = ""; },
        [](auto& s) { s.transfer = core_ipc::CoreTransferProgress{"f", 1, 2, false}; },
        [](auto& s) { s.recent_errors = {"a"}; },
        [](auto& s) { s.layout.screens[0].x = 1; },
        [](auto& s) { s.machines.push_back({"me", "Me", true, {}}); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        auto changed = base;
        changes[i](changed);
        EXPECT_NE(sig(base), sig(changed)) << i;
    }
    // A text split differently between two fields feeds different bytes.
    auto a = base, b = base;
    a.status_text = "ab";
    a.recent_errors = {"c"};
    b.status_text = "a";
    b.recent_errors = {"bc"};
    EXPECT_NE(sig(a), sig(b));
    EXPECT_NE(sig(base, true), sig(base, false));
    EXPECT_NE(sig(base, true, "10.1.2.3"), sig(base, true, "10.1.2.4"));
    EXPECT_NE(sig(std::nullopt), sig(base));
}

TEST_F(Tick, TrayClicksShowHideAndQuit) {
    apply(status(), {kTrayIconClicked});
    EXPECT_EQ(calls, (std::vector<std::string>{"show"}));
    calls.clear();
    apply(status(), {kTrayToggleWindow});
    set([](GuiStateFields& f) { f.window_hidden = true; });
    apply(status(), {kTrayToggleWindow});
    EXPECT_EQ(calls, (std::vector<std::string>{"hide", "show"}));
    calls.clear();
    commands();
    apply(status(), {kTrayQuit});
    EXPECT_EQ(calls, (std::vector<std::string>{"quit"}));
    EXPECT_EQ(commands(), (std::vector<CoreCommand>{SetSharing{false}}));
}

TEST_F(Tick, AStaleStatusStillShowsItsLayout) {
    apply(status(2501));
    EXPECT_EQ(w.status_text(), "Core status is stale");
    EXPECT_FALSE(w.core_running());
    EXPECT_EQ(w.screen_cards_model()->rows().size(), 2u);
}

TEST_F(Tick, ThePropertiesOfAStatusAndOfNone) {
    auto s = status();
    s.listen_port = 0;
    s.peer_count = 4;
    s.layout.screens[0].scale_milli = 1250;
    s.machines = {{"me", "Me", true, {{"k1", "Keys", protocol::InputDeviceKind::Keyboard, true}}}};
    s.transfer = core_ipc::CoreTransferProgress{"a.bin", 1536, 4096, false};
    s.recent_errors = {"Windows firewall blocks TCP port 19877", "connection to 10.0.0.9 failed"};
    w.set_input_device_control_enabled(true);
    apply(s);
    EXPECT_EQ(w.local_address_text(), "10.1.2.3");
    EXPECT_EQ(w.local_machine_text(),
              "This device\nlocal  online\n1920x1080 scale=1.25  pos=(0, 0)\nshared\nListen port: 0\nPeers: 4");
    EXPECT_EQ(w.local_scale_text(), "1920x1080 DPI 1.25x");
    EXPECT_EQ(w.peer_count_text(), "4 connected");
    EXPECT_EQ(w.layout_summary_text().count("\n\n"), 1);
    EXPECT_EQ(w.selected_machine_key(), "device:me");
    EXPECT_TRUE(w.input_devices_available());
    EXPECT_EQ(w.input_devices_model()->rows().size(), 1u);
    EXPECT_TRUE(w.transfer_active());
    EXPECT_EQ(w.transfer_text(), "a.bin: 1.5 KB/4.0 KB (37.5%)");
    EXPECT_TRUE(w.permission_panel_visible());
    EXPECT_EQ(w.permission_text(), "Windows firewall blocks TCP port 19877");
    EXPECT_TRUE(w.firewall_button_visible());
    EXPECT_FALSE(w.accessibility_button_visible());
    EXPECT_FLOAT_EQ(w.permission_panel_height(), 18 + 32 + 30);

    s.listen_port = 19877;
    s.layout.screens.clear();
    s.transfer.reset();
    s.recent_errors.clear();
    apply(s);
    EXPECT_EQ(w.local_address_text(), "10.1.2.3:19877");
    EXPECT_EQ(w.local_machine_text(), "Local screen is not available\nListen port: 19877\nPeers: 4");
    EXPECT_EQ(w.local_scale_text(), "");
    EXPECT_EQ(w.layout_summary_text(), "No screens in layout.");
    EXPECT_FALSE(w.transfer_active());
    EXPECT_EQ(w.transfer_text(), "");
    EXPECT_FALSE(w.permission_panel_visible());
    EXPECT_FLOAT_EQ(w.permission_panel_height(), 92);

    w.set_transfer_text("kept");
    apply(std::nullopt);
    EXPECT_EQ(w.status_text(), "Core is not running");
    EXPECT_EQ(w.sharing_button_text(), "Share Input");
    EXPECT_FALSE(w.sharing_enabled());
    EXPECT_EQ(w.local_machine_text(), "Core is not running...");
    EXPECT_EQ(w.peer_count_text(), "0 connected");
    EXPECT_EQ(w.layout_summary_text(), "No layout data yet.");
    EXPECT_EQ(w.screen_cards_model()->rowCount(), 0);
    EXPECT_EQ(w.transfer_text(), "kept");
    EXPECT_EQ(w.local_address_text(), "10.1.2.3:19877");
    EXPECT_FALSE(fields().last_status);
}

TEST(StatusTexts, PeerCountsByteSizesAndTransferLines) {
    EXPECT_EQ(connected_count_text(3, config::UiLanguage::English), "3 connected");
    EXPECT_EQ(connected_count_text(1, config::UiLanguage::TraditionalChinese), "1 個已連線");
    EXPECT_EQ(connected_count_text(0, config::UiLanguage::French), "0 connecté(s)");
    struct Size {
        std::uint64_t bytes;
        const char* text;
    };
    for (auto c : {Size{0, "0 B"}, Size{1023, "1023 B"}, Size{1024, "1.0 KB"}, Size{1536, "1.5 KB"},
                   Size{1048576, "1.0 MB"}, Size{1ULL << 40, "1.0 TB"}, Size{1ULL << 50, "1024.0 TB"}}) {
        EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;
    }
    EXPECT_EQ(transfer_line({"x", 512, 0, false}), "x: 512 B");
    EXPECT_EQ(transfer_line({"x", 10, 10, false}), "x: 10 B/10 B (100.0%)");
    EXPECT_EQ(transfer_line({"x", 30, 10, false}), "x: 30 B/10 B (100.0%)");
}

TEST(StatusTexts, TheNoticeShowsPermissionProblemsNeverConnectionNoise) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> shown;
        bool accessibility, monitoring, device, firewall;
        float height;
    };
    const Case cases[] = {
        {{"timed out reaching 10.0.0.2: firewall?"}, {}, false, false, false, false, 92},
        {{"tcp accept failed; check the FIREWALL"}, {"tcp accept failed; check the FIREWALL"}, false, false, false, true, 80},
        {{"Permission notice: grant Accessibility"}, {"Permission notice: grant Accessibility"}, true, false, false, false, 80},
        {{"权限提示: 需要输入监控"}, {"权限提示: 需要输入监控"}, false, true, false, false, 80},
        {{"permission notice: open /dev/uinput"}, {"permission notice: open /dev/uinput"}, false, false, true, false, 80},
        {{"random line"}, {}, false, false, false, false, 92},
        // No flag: 18 + 32 = 50 is raised to the minimum.
        {{"failed to listen on 19877"}, {"failed to listen on 19877"}, false, false, false, false, 74},
        // 90 characters take two rows; three lines take three; a final line break adds none.
        {{"failed to listen " + std::string(73, 'x'), "failed to listen\nb\nc\n"}, {}, false, false, false, false,
         18 * 5 + 32},
        // Many hints stop at the maximum.
        {std::vector<std::string>(9, "firewall"), {}, false, false, false, true, 190},
    };
    for (const auto& c : cases) {
        const auto n = permission_notice(c.lines);
        if (!c.shown.empty()) {
            EXPECT_EQ(core_error_hint_filter(c.lines), c.shown) << c.lines[0];
        }
        EXPECT_EQ(n.visible, !core_error_hint_filter(c.lines).empty()) << c.lines[0];
        EXPECT_EQ(n.needs_accessibility, c.accessibility) << c.lines[0];
        EXPECT_EQ(n.needs_input_monitoring, c.monitoring) << c.lines[0];
        EXPECT_EQ(n.needs_device_access, c.device) << c.lines[0];
        EXPECT_EQ(n.needs_firewall, c.firewall) << c.lines[0];
        EXPECT_FLOAT_EQ(n.height, c.height) << c.lines[0];
    }
}

TEST(LocalAddress, TheProbeRunsAgainOnlyAfterTwoSecondsOrWhenItFoundNothing) {
    ManualClock clock;
    std::vector<std::string> answers{"", "192.168.1.20", "192.168.1.21"};
    std::size_t probes = 0;
    LocalAddressCache cache(clock, [&] { return answers[std::min(probes++, answers.size() - 1)]; });
    EXPECT_EQ(cache.get(), "");
    EXPECT_EQ(cache.get(), "192.168.1.20");
    clock.advance(1999ms);
    EXPECT_EQ(cache.get(), "192.168.1.20");
    clock.advance(1ms);
    EXPECT_EQ(cache.get(), "192.168.1.21");
    EXPECT_EQ(probes, 3u);
}

TEST(LocalAddress, NoRoutableTargetMeansNoAddress) {
    // A port-0 IPv6 target and a non-IPv4 address are skipped without a socket error stopping the walk.
    const std::vector<SocketAddr> targets{SocketAddr::v6({}, 80)};
    EXPECT_EQ(probe_local_ipv4(targets), std::nullopt);
    EXPECT_EQ(probe_local_ipv4(std::span<const SocketAddr>{}), std::nullopt);
}

}  // namespace
}  // namespace korvane
