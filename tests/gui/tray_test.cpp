// The tray thread over the simulated notification area: the icon it adds, the events its clicks and
// menu choices produce, the menu's texts, and its shutdown.
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "glent_app/tray_start.hpp"
#include "glent_app/window_control.hpp"
#include "sim/shell/notification_area.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"
#include "win/tray/tray.hpp"

namespace korvane {
namespace {

using namespace glent_app;
using namespace std::chrono_literals;

class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        start_tray(tray, area, tray_icon_bytes());
        ASSERT_TRUE(tray.has_tray());
        ASSERT_TRUE(area.icon());
    }
    void TearDown() override { tray.shutdown(); }

    // Every event so far once `n` have come (or the wait ran out).
    std::vector<std::uint8_t> events(std::size_t n) {
        area.wait_for([&] {
            auto more = tray.drain_events();
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= n;
        }, 5s);
        return std::exchange(got, {});
    }

    test::IsolatedHome home;
    sim::NotificationArea area;
    TrayHandle tray;
    std::vector<std::uint8_t> got;
};

TEST_F(Tray, TheIconCarriesTheTooltipAndTheCallbackMessage) {
    const auto icon = *area.icon();
    EXPECT_EQ(icon.size, 976u);
    EXPECT_EQ(icon.id, 1u);
    EXPECT_EQ(icon.flags, 7u);
    EXPECT_EQ(icon.callback_message, 0x8001u);
    EXPECT_EQ(icon.tip, u"Korvane");
    // The icon file: seven PNG images of 16 to 256 pixels, written to the user's temporary folder.
    const auto file = area.icon_file();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, *config::user_temp_dir() / "korvane-app-icon.ico");
    const auto bytes = read_file(*file);
    ASSERT_TRUE(bytes && bytes->size() > 6 + 7 * 16);
    const auto& b = *bytes;
    EXPECT_EQ(b[4] | b[5] << 8, 7);
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (int i = 0; i < 7; ++i) {
        const std::uint8_t* entry = b.data() + 6 + 16 * i;
        EXPECT_EQ(entry[0] == 0 ? 256 : entry[0], sizes[i]);
        EXPECT_EQ(entry[6] | entry[7] << 8, 32);
        const std::uint32_t offset = entry[12] | entry[13] << 8 | entry[14] << 16 | entry[15] << 24;
        ASSERT_LT(offset + 8, b.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + offset + 1), 3), "PNG");
    }
}

TEST_F(Tray, EachNotificationMakesOneEventAndEscapeNone) {
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::uint8_t> expect;
    };
    const Case cases[] = {
        {"click", [&] { area.click(); }, {win::tray::kEventShow}},
        {"double click", [&] { area.double_click(); }, {win::tray::kEventShow}},
        {"click, then double click", [&] { area.click(); area.double_click(); },
         {win::tray::kEventShow, win::tray::kEventShow}},
        {"menu: show", [&] { area.right_click(win::tray::kMenuShow); }, {win::tray::kEventToggle}},
        {"menu: quit", [&] { area.right_click(win::tray::kMenuQuit); }, {win::tray::kEventQuit}},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(events(c.expect.size()), c.expect) << c.what;
    }
    const auto menus = area.menus_shown().size();
    area.right_click(std::nullopt);
    ASSERT_TRUE(area.wait_for([&] { return area.menus_shown().size() == menus + 1; }, 5s));
    area.click();
    EXPECT_EQ(events(1), std::vector<std::uint8_t>{win::tray::kEventShow}) << "Escape added an event";
}

TEST_F(Tray, TheMenuShowsTheTextsSetBeforeItOpens) {
    area.right_click(std::nullopt);
    ASSERT_TRUE(area.wait_for([&] { return area.menus_shown().size() == 1; }, 5s));
    localize_tray_labels(tray, config::UiLanguage::German, true);
    area.right_click(std::nullopt);
    ASSERT_TRUE(area.wait_for([&] { return area.menus_shown().size() == 2; }, 5s));
    const auto menus = area.menus_shown();
    EXPECT_EQ(menus[0], (std::vector<std::string>{"Show Korvane", "", "Quit Korvane"}));
    EXPECT_EQ(menus[1].size(), 3u);
    EXPECT_NE(menus[1][0], "Show Korvane");
    EXPECT_NE(menus[1][2], "Quit Korvane");
}

TEST_F(Tray, ShuttingDownRemovesTheIconAndASecondTimeDoesNothing) {
    tray.shutdown();
    EXPECT_FALSE(area.icon());
    EXPECT_EQ(area.windows(), 0u);
    EXPECT_FALSE(tray.has_tray());
    tray.shutdown();
    EXPECT_TRUE(tray.drain_events().empty());
}

TEST(TrayStart, AnUnwritableTemporaryFolderGivesTheDefaultIcon) {
    test::IsolatedHome home;
    sim::NotificationArea area;
    win::tray::TraySetup setup;
    auto reply = std::make_shared<win::tray::TrayReply>();
    setup.send_event = [](std::uint8_t) {};
    setup.reply = reply;
    setup.icon_bytes = tray_icon_bytes();
    setup.icon_dir = [] { return Result<std::filesystem::path>(std::filesystem::path("/proc/no-such-folder")); };
    std::thread t([&] { win::tray::tray_thread_main(area, setup); });
    ASSERT_TRUE(reply->wait_until(std::chrono::steady_clock::now() + 5s));
    const auto icon = area.icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->icon, sim::NotificationArea::kDefaultApplicationIcon);
    ASSERT_TRUE(area.post_message(*reply->peek(), win::kWmClose, 0, 0));
    t.join();
    EXPECT_FALSE(area.icon());
}

TEST(TrayStart, ATrayThatCannotStartLeavesTheGuiWithoutOneAndShutdownDoesNotWait) {
    struct Case {
        const char* what;
        std::function<void(sim::NotificationArea&)> fault;
        std::string log;
    };
    const Case cases[] = {
        {"class", [](auto& a) { a.fail_register_class(8); }, "Tray thread error: RegisterClass failed: os error 8"},
        {"window", [](auto& a) { a.fail_create_window(1406); }, "Tray thread error: CreateWindow failed: os error 1406"},
        {"icon", [](auto& a) { a.fail_notify_add(); }, "Tray thread error: Shell_NotifyIcon ADD failed"},
    };
    for (const auto& c : cases) {
        test::IsolatedHome home;
        test::LogRecorder log;
        sim::NotificationArea area;
        c.fault(area);
        TrayHandle tray;
        start_tray(tray, area, tray_icon_bytes(), 300ms);
        EXPECT_FALSE(area.icon()) << c.what;
        EXPECT_EQ(area.windows(), 0u) << c.what;
        tray.shutdown();
        tray.shutdown();
        EXPECT_TRUE(log.contains(c.log)) << c.what;
    }
}

}  // namespace
}  // namespace korvane
