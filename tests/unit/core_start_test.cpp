// The run function's start-up up to the networking context: configuration, layout, this machine's
// name, and the known peers.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "config/peer_credential.hpp"
#include "core/channels.hpp"
#include "core/device_name.hpp"
#include "core/run.hpp"
#include "core_files.hpp"
#include "core_fixture.hpp"
#include "discovery/known_peers.hpp"
#include "screen_layout/screen_layout.hpp"
#include "screen_layout_fixtures.hpp"
#include "sim/machine/machine.hpp"
#include "util/fs.hpp"

namespace korvane::core {
namespace {

namespace fs = std::filesystem;
namespace sl = screen_layout;
using discovery::KnownPeer;
using discovery::known_peers_from;

struct CoreStart : ::testing::Test {
    test::IsolatedHome home;
    ManualClock clock;
    test::RecordingLinks links;
    sim::Machine machine;

    CoreStart() {
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) home.env().set(v, std::nullopt);
    }
    CoreState start() { return load_core_state(links.links(), machine.display(), clock); }
};

TEST_F(CoreStart, WithoutAConfigurationANewOneIsUsedAndNothingIsWritten) {
    home.env().set("LANGUAGE", "zh_HK");
    auto state = start();
    EXPECT_EQ(state.config.language, config::UiLanguage::TraditionalChinese);
    EXPECT_TRUE(std::regex_match(state.local_device_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_TRUE(state.config.autostart);
    EXPECT_FALSE(state.sharing_enabled);
    EXPECT_FALSE(fs::exists(config::app_config_path()));
}

TEST_F(CoreStart, TheStoredConfigurationIsNormalisedForThisRun) {
    config::AppConfig stored;
    stored.share_name = "  office \u3000";
    stored.password = " pw ";
    stored.device_id = "   ";
    ASSERT_TRUE(config::write_app_config(stored));
    auto state = start();
    EXPECT_EQ(state.share_name, "office");
    EXPECT_EQ(state.config.share_name, "office");
    EXPECT_EQ(state.password, " pw ");
    EXPECT_EQ(state.local_device_id.size(), 36u);
    EXPECT_EQ(state.config.device_id, state.local_device_id);
    EXPECT_EQ(config::read_stored_app_config()->device_id, "   ") << "nothing is written back";

    stored.password = "";
    ASSERT_TRUE(config::write_app_config(stored));
    EXPECT_FALSE(start().password) << "an empty password is none";
}

// A configuration that exists but cannot be read or decoded must not cost the machine its identity:
// it is kept aside with a warning before the first settings write puts a new file in its place.
TEST_F(CoreStart, AnUnreadableOrUndecodableConfigurationIsKeptAsideAndWarnedAbout) {
    const auto good = record::encode(config::AppConfig{config::UiLanguage::English, "office", "", "", "id-1", true, false});
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::optional<std::vector<std::uint8_t>> kept;  // none: a folder, compared by its contents
    };
    const Case cases[] = {
        // A folder in the file's place reads like an I/O error, and stays unreadable even for root.
        {"unreadable",
         [&] {
             fs::create_directories(config::app_config_path());
             test::put_file(config::app_config_path() / "inside", good);
         },
         std::nullopt},
        {"undecodable", [] { test::put_file(config::app_config_path(), {9, 0, 0, 0, 1}); },
         std::vector<std::uint8_t>{9, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        test::IsolatedHome fresh;
        c.plant();
        test::LogRecorder logs;
        auto state = start();
        EXPECT_NE(state.local_device_id, "id-1") << c.what;
        EXPECT_TRUE(logs.contains("[config] stored record could not be read; kept aside path=" +
                                  config::app_config_path().string())) << c.what;
        auto kept = test::kept_aside(config::app_config_path());
        ASSERT_EQ(kept.size(), 1u) << c.what;
        EXPECT_TRUE(std::regex_match(kept[0].filename().string(), std::regex(R"(app_config\.bin\.damaged-\d+)")));

        // The next settings write replaces the file, never the copy kept aside.
        state.config.share_name = "home";
        ASSERT_TRUE(config::write_app_config(state.config));
        EXPECT_EQ(config::read_stored_app_config()->share_name, "home") << c.what;
        EXPECT_EQ(test::kept_aside(config::app_config_path()), kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(read_file(kept[0]).value(), *c.kept) << c.what;
        } else {
            EXPECT_EQ(read_file(kept[0] / "inside").value(), good) << c.what;
        }
    }
}

TEST_F(CoreStart, TheLocalScreenCarriesThisMachineAndStartsOfflineAndNotShared) {
    sl::ScreenLayout stored;
    stored.screens = {test::local_node_at({.online = true, .enabled = true, .device_id = "old"}),
                      test::peer_node(2, {.x = 1920, .device_id = "peer-2"})};
    stored.screens[0].label = "Old name";
    ASSERT_TRUE(sl::save_screen_layout(stored));
    config::PeerCredential credential{test::addr4(2), "peer-2", "", "office", "pw"};
    ASSERT_TRUE(config::write_peer_credentials({credential}));

    auto state = start();
    const auto& local = *sl::local_node(state.layout);
    EXPECT_EQ(local.label, state.device_name);
    EXPECT_EQ(state.device_name, device_name());
    EXPECT_EQ(local.device_id, state.local_device_id);
    EXPECT_FALSE(local.online);
    EXPECT_FALSE(local.enabled);
    EXPECT_EQ(local.w, 1920u);
    EXPECT_EQ(local.h, 1080u);
    auto saved = sl::decode_stored_screen_layout(*read_file(*config::screen_layout_path()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, state.layout);
    EXPECT_EQ(state.shared_layout->layout, state.layout);
    EXPECT_EQ(state.known_peers->peers, (std::vector<KnownPeer>{{test::addr4(2), "peer-2", credential}}));
    EXPECT_EQ(links.calls, std::vector<std::string>{"enumerate_input_devices"});
}

TEST(CoreChannels, EachChannelHasTheCapacityOfTheTable) {
    auto c = make_core_channels();
    EXPECT_EQ(c.net.events.capacity(), kUnbounded);
    EXPECT_EQ(c.net.incoming.capacity(), 256u);
    EXPECT_EQ(c.input_route.tx.capacity(), kUnbounded);
    EXPECT_EQ(c.clipboard_to_peers.tx.capacity(), 256u);
    EXPECT_EQ(c.clipboard_from_peers.tx.capacity(), 128u);
    EXPECT_EQ(c.inject.tx.capacity(), kUnbounded);
    EXPECT_EQ(c.net.shutdown.receiver_count(), 0u) << "tasks subscribe from the sending end";
}

TEST(DeviceName, ComputerNameThenVariablesThenTheFallback) {
    using O = std::optional<std::string_view>;
    struct Case {
        O computer, computername, hostname;
        std::string want;
    };
    const Case cases[] = {
        {" desk ", "c", "h", "desk"},
        {"  ", " c ", "h", "c"},
        {std::nullopt, std::nullopt, " h ", "h"},
        {std::nullopt, " ", "\t", "Korvane Device"},
        {std::nullopt, std::nullopt, std::nullopt, "Korvane Device"},
    };
    for (const auto& c : cases) EXPECT_EQ(device_name_from(c.computer, c.computername, c.hostname), c.want);
}

TEST(KnownPeers, OnePerPeerNodeWithTheFirstCredentialOfItsAddress) {
    std::vector<sl::ScreenNode> nodes = {test::peer_node(3, {.device_id = "three"}), test::local_node_at({}),
                                         test::peer_node(4, {})};
    std::vector<config::PeerCredential> credentials = {
        {test::addr4(9), std::nullopt, "", "x", ""},
        {test::addr4(4), std::nullopt, "", "first", ""},
        {test::addr4(4), std::nullopt, "", "second", ""},
    };
    auto peers = known_peers_from(nodes, credentials);
    EXPECT_EQ(peers, (std::vector<KnownPeer>{{test::addr4(3), "three", std::nullopt},
                                             {test::addr4(4), std::nullopt, credentials[1]}}));
}

}  // namespace
}  // namespace korvane::core
