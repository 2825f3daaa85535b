// What the core does with the events that the peer sessions post: peers going online and offline,
// their screens, devices and requests, and the greetings a new peer receives.
#include <gtest/gtest.h>

#include "config/input_devices.hpp"
#include "config/paths.hpp"
#include "core/events.hpp"
#include "core/layout_sync.hpp"
#include "core_fixture.hpp"
#include "protocol/wire_texts.hpp"
#include "screen_layout/screen_layout.hpp"
#include "screen_layout_fixtures.hpp"
#include "util/fs.hpp"

namespace korvane::core {
namespace {

namespace sl = screen_layout;
using namespace std::chrono_literals;
using test::addr4;

class CoreEvents : public test::CoreFixture {
protected:
    void apply(net::NetEvent e) { apply_core_event(state, std::move(e)); }
    void authenticate(std::uint8_t last, const std::string& device, bool authoritative = false,
                      const std::string& name = "") {
        apply(net::PeerAuthenticated{addr4(last), device, name, "office", authoritative});
    }
    sl::ScreenNode* screen(std::uint8_t last) { return sl::find_screen_node(state.layout.screens, sl::peer_id(addr4(last))); }
    std::optional<sl::ScreenLayout> saved_layout() const {
        auto bytes = read_file(*config::screen_layout_path());
        if (!bytes) return std::nullopt;
        return sl::decode_stored_screen_layout(*bytes);
    }
    std::uint64_t local_source() const { return sl::next_local_stamp_source(state.layout); }
};

TEST_F(CoreEvents, AnAuthenticationCarryingTheLocalDeviceIdChangesNothing) {
    const auto before = state.layout;
    authenticate(2, state.local_device_id, true, "me");
    EXPECT_EQ(state.layout, before);
    EXPECT_TRUE(state.layout_authority.empty());
    EXPECT_TRUE(links.calls.empty());
}

TEST_F(CoreEvents, AnAuthenticatedPeerGoesOnlineWithItsNameAndIsGreeted) {
    test::LogRecorder logs;
    state.capture_screen = {2560, 1440, 1250};
    state.local_devices = {{"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, true}};
    authenticate(2, "dev-b", false, "  Bench PC ");
    auto* node = screen(2);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->online);
    EXPECT_EQ(node->device_id, "dev-b");
    EXPECT_EQ(node->label, "  Bench PC ") << "taken as received";
    EXPECT_EQ(node->geometry_source_id, local_source());
    EXPECT_EQ(node->geometry_version, clock.unix_ms());
    EXPECT_TRUE(logs.contains("[core] peer connected marked online addr=192.168.1.2:19877 device=dev-b"));
    EXPECT_EQ(saved_layout(), state.layout);
    ASSERT_EQ(state.known_peers->peers.size(), 1u);
    EXPECT_EQ(state.known_peers->peers[0].device_id, "dev-b");

    EXPECT_EQ(links.calls, (std::vector<std::string>{
                               "publish_layout_to_router",
                               "send 192.168.1.2:19877 ScreenShareState 100ms",
                               "send 192.168.1.2:19877 ScreenInfo 100ms",
                               "send 192.168.1.2:19877 InputDevices 100ms",
                               "send 192.168.1.2:19877 InputDevicesRequest 150ms",
                           }))
        << "a peer that is not authoritative gets no layout broadcast";
    EXPECT_EQ(std::get<protocol::ScreenShareState>(links.sends[0].message), share_state_message(state.layout));
    EXPECT_EQ(std::get<protocol::ScreenInfo>(links.sends[1].message), (protocol::ScreenInfo{2560, 1440, 0, 0, 1250}));
    EXPECT_EQ(std::get<protocol::InputDevices>(links.sends[2].message).devices, state.local_devices);
}

TEST_F(CoreEvents, TheLastAuthenticationOfADeviceSetsItsAuthority) {
    authenticate(2, "dev-b", true);
    EXPECT_EQ(links.count("broadcast_layout"), 1u);
    authenticate(2, "dev-b", false);
    EXPECT_EQ(state.layout_authority, (std::map<std::string, bool>{{"dev-b", false}}));
    EXPECT_EQ(links.count("broadcast_layout"), 1u);
    links.clear();
    test::LogRecorder logs;
    authenticate(2, "dev-b", false);
    EXPECT_FALSE(logs.contains("marked online")) << "already online under that address";
}

TEST_F(CoreEvents, APeerDeletedHereStaysOutOfTheScreensButIsStillGreeted) {
    test::LogRecorder logs;
    auto gone = test::peer_node(2, {.online = false, .device_id = "dev-b"});
    gone.geometry_source_id = local_source();
    state.layout.deleted = {gone};
    authenticate(2, "dev-b");
    EXPECT_EQ(screen(2), nullptr);
    ASSERT_EQ(state.layout.deleted.size(), 1u);
    EXPECT_TRUE(state.layout.deleted[0].online);
    EXPECT_EQ(sl::screen_node_key(state.layout.recent.at(0)), "device:dev-b");
    EXPECT_TRUE(logs.contains("[core] peer 192.168.1.2:19877 (dev-b) is deleted locally; keeping it out of layout sharing"));
    EXPECT_EQ(links.sends.size(), 4u);
}

TEST_F(CoreEvents, ADisconnectTakesTheFirstNodeOfEachListOffline) {
    state.layout.screens.push_back(test::peer_node(2, {.x = 1920, .device_id = "dev-b"}));
    state.layout.screens.push_back(test::peer_node(3, {.x = 3840, .device_id = "dev-b"}));
    state.layout.recent = {test::peer_node(2, {.device_id = "dev-b"})};
    state.layout_authority["dev-b"] = true;
    state.remote_input_devices["dev-b"] = {"dev-b", "B", {}, true};
    apply(net::PeerDisconnected{"dev-b", addr4(2)});
    EXPECT_FALSE(screen(2)->online);
    EXPECT_TRUE(screen(3)->online) << "a later duplicate is left alone";
    EXPECT_FALSE(state.layout.recent[0].online);
    EXPECT_FALSE(state.remote_input_devices["dev-b"].online);
    EXPECT_TRUE(state.layout_authority.empty());
    EXPECT_EQ(links.calls, (std::vector<std::string>{"publish_layout_to_router", "broadcast_layout"}));
    EXPECT_EQ(saved_layout(), state.layout);
}

TEST_F(CoreEvents, ScreenInfoSetsTheSizeWithAClampedScale) {
    struct Case {
        std::uint32_t w, h, scale;
        std::optional<bool> authority;
        std::uint32_t stored_scale;
        bool stamped;
        bool broadcast;
    };
    const Case cases[] = {
        {1280, 720, 100, std::nullopt, 250, true, true},
        {1280, 720, 9000, std::nullopt, 8000, true, true},
        {1280, 720, 8000, std::nullopt, 8000, false, true},  // what is stored already
        {1024, 768, 1000, false, 1000, true, false},         // applied here, not broadcast
        {1024, 768, 1000, true, 1000, false, true},
    };
    authenticate(2, "dev-b");
    for (const auto& c : cases) {
        if (c.authority) state.layout_authority["dev-b"] = *c.authority;
        else state.layout_authority.clear();
        const auto before = *screen(2);
        clock.advance(10ms);
        links.clear();
        apply(net::PeerScreenInfo{addr4(2), "dev-b", c.w, c.h, 500, 500, c.scale});
        const auto& node = *screen(2);
        EXPECT_EQ(node.w, c.w);
        EXPECT_EQ(node.scale_milli, c.stored_scale);
        EXPECT_EQ(node.geometry_version != before.geometry_version, c.stamped) << c.scale;
        EXPECT_EQ(links.count("publish_layout_to_router"), 1u);
        EXPECT_EQ(links.count("broadcast_layout"), c.broadcast ? 1u : 0u) << c.w << " " << c.scale;
    }
    const auto before = state.layout;
    links.clear();
    apply(net::PeerScreenInfo{addr4(2), "dev-b", 0, 720, 0, 0, 1000});
    EXPECT_EQ(state.layout, before);
    EXPECT_TRUE(links.calls.empty()) << "a zero size is ignored";
}

TEST_F(CoreEvents, InputDevicesAreKeptUnderTheNodesLabelOrTheAddress) {
    const std::vector<protocol::InputDeviceInfo> devices{{"m1", "Mouse", protocol::InputDeviceKind::Mouse, true}};
    authenticate(2, "dev-b", false, "Bench");
    apply(net::PeerInputDevices{addr4(2), "dev-b", devices});
    apply(net::PeerInputDevices{SocketAddr::v4({10, 0, 0, 9}, 19880), "dev-x", devices});
    EXPECT_EQ(state.remote_input_devices["dev-b"].label, "Bench");
    EXPECT_EQ(state.remote_input_devices["dev-x"].label, "10.0.0.9:19880");
    EXPECT_EQ(state.remote_input_devices["dev-x"].devices, devices);
    EXPECT_TRUE(state.remote_input_devices["dev-x"].online);
    links.clear();
    apply(net::PeerInputDevicesRequest{addr4(2), "dev-b"});
    EXPECT_EQ(links.calls, std::vector<std::string>{"send 192.168.1.2:19877 InputDevices 0ms"});
}

TEST_F(CoreEvents, DeviceSharingFromPeersFollowsTheStampRule) {
    links.devices = {{"k1", "Keyboard", protocol::InputDeviceKind::Keyboard, true}};
    auto sharing = [&](std::string owner, bool shared, std::uint64_t version, std::uint64_t source) {
        links.clear();
        apply(net::PeerInputDeviceSharing{addr4(2), "dev-b", std::move(owner), "k1", shared, version, source});
    };
    sharing("someone-else", false, 10, 5);
    EXPECT_TRUE(links.calls.empty());
    EXPECT_TRUE(state.sharing_versions.empty());

    sharing(state.local_device_id, false, 10, 5);
    EXPECT_EQ(links.calls, (std::vector<std::string>{"enumerate_input_devices", "apply_input_capture_settings k1",
                                                     "broadcast_input_devices k1"}));
    EXPECT_EQ(config::load_input_preferences(), config::WithheldInputDevices{"k1"});
    EXPECT_FALSE(state.local_devices[0].shared);

    struct Case {
        bool shared;
        std::uint64_t version, source;
        bool applied;
    };
    const Case cases[] = {
        {true, 10, 5, false},  // same source, same version
        {true, 9, 5, false},   // same source, older
        {true, 10, 0, false},  // no source: only the version counts
        {false, 3, 7, true},   // another source wins even with a lower version
        {false, 2, 7, false},
        {true, 4, 0, true},
    };
    for (const auto& c : cases) {
        test::LogRecorder logs;
        const auto held = state.sharing_versions["k1"];
        sharing(state.local_device_id, c.shared, c.version, c.source);
        EXPECT_EQ(state.sharing_versions["k1"], (c.applied ? SharingVersion{c.version, c.source} : held))
            << c.version << "/" << c.source;
        EXPECT_EQ(logs.contains("[core] ignored stale input sharing input=k1"), !c.applied);
    }
    EXPECT_EQ(config::load_input_preferences(), config::WithheldInputDevices{}) << "the last applied change shared it";
}

TEST_F(CoreEvents, AnUnchangedPreferenceIsRecordedButNotAnnounced) {
    apply(net::PeerInputDeviceSharing{addr4(2), "dev-b", state.local_device_id, "k1", true, 10, 5});
    EXPECT_EQ(state.sharing_versions["k1"], (SharingVersion{10, 5}));
    EXPECT_TRUE(links.calls.empty());
}

TEST_F(CoreEvents, ScreenshotRequestsAndRejectionsAreLogged) {
    test::LogRecorder logs;
    apply(net::PeerScreenshotRequest{addr4(2), "dev-b", 77});
    apply(net::PeerAuthRejected{"dev-c", "C", "office", addr4(3)});
    EXPECT_EQ(links.calls, std::vector<std::string>{"start_screenshot_capture 77"});
    EXPECT_TRUE(logs.contains("[screenshot] request received from=192.168.1.2:19877 device=dev-b request=77"));
    EXPECT_TRUE(logs.contains("[core] peer 192.168.1.3:19877 rejected authentication"));
}

TEST_F(CoreEvents, TheLoopAppliesEveryWaitingEventInOrder) {
    post(net::PeerAuthenticated{addr4(2), "dev-b", "", "office", false});
    post(net::PeerDisconnected{"dev-b", addr4(2)});
    handle_core_events(state);
    ASSERT_NE(screen(2), nullptr);
    EXPECT_FALSE(screen(2)->online);
}

}  // namespace
}  // namespace korvane::core
