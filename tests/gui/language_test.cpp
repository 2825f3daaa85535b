// Switching the interface language: the window's texts, the sharing button for the sharing state, the
// fitted widths, and the Language menu's handler storing the choice.
#include <gtest/gtest.h>

#include <fstream>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "glent_app/language.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/ui_texts.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

using config::UiLanguage;
using namespace glent_app;

TEST(ApplyLanguageTexts, EveryTextGoesToItsProperty) {
    MainWindow w;
    apply_language_texts(w, UiLanguage::TraditionalChinese);
    EXPECT_EQ(w.window_title(), "Korvane 鍵鼠共享");
    EXPECT_EQ(w.font_family(), "Microsoft YaHei UI");
    EXPECT_EQ(w.file_menu_text(), "檔案");
    EXPECT_EQ(w.running_text(), "執行中");
    EXPECT_EQ(w.dpi_text(), "DPI");
    EXPECT_EQ(w.minimize_text(), "最小化到系統匣");
    EXPECT_EQ(w.not_shared_text(), "已停止共享");
    EXPECT_EQ(w.stop_sharing_text(), "停止共享");
    EXPECT_EQ(w.close_dialog_message_text(), "最小化到系統匣，還是結束 Korvane？");
    EXPECT_EQ(w.open_remote_screen_text(), "開啟遠端螢幕…");
    EXPECT_EQ(w.contact_email_text(), "support@korvane.example");
    EXPECT_EQ(w.credit_link_text(), "https://www.qt.io/");
    // 68 and 69 reach the window only through the status line.
    EXPECT_EQ(w.status_text(), "Starting...");

    apply_language_texts(w, UiLanguage::English);
    EXPECT_EQ(w.window_title(), "Korvane Input Share");
    EXPECT_EQ(w.font_family(), "Segoe UI");
    EXPECT_EQ(w.sharing_menu_text(), "Share");
    EXPECT_EQ(w.minimize_text(), "Minimize to tray");
}

TEST(ApplyLanguageTexts, TheSharingButtonFollowsTheSharingState) {
    MainWindow w;
    w.set_sharing_enabled(true);
    apply_language_texts(w, UiLanguage::German);
    EXPECT_EQ(w.sharing_button_text(), "Freigabe stoppen");
    w.set_sharing_enabled(false);
    apply_language_texts(w, UiLanguage::Japanese);
    EXPECT_EQ(w.sharing_button_text(), "入力を共有");
}

TEST(ApplyLanguageTexts, WidthsAreFittedToTheNewTexts) {
    MainWindow w;
    apply_language_texts(w, UiLanguage::English);
    // "Manual Connect": 14 ASCII characters at 11 px, plus 28: 117.32.
    EXPECT_NEAR(w.manual_connect_button_width(), 14 * 0.58f * 11 + 28, 0.01);
    // "Recent Connections": 18 x 6.38 + 28 = 142.84.
    EXPECT_NEAR(w.recent_connections_button_width(), 142.84, 0.01);
    // "Input Monitoring" and "Firewall Settings" fit; "Repair Permissions" too.
    EXPECT_NEAR(w.repair_button_width(), 142.84, 0.01);
    // "Current": 7 x 6.38 + 28 = 72.66.
    EXPECT_NEAR(w.current_badge_width(), 72.66, 0.01);
    apply_language_texts(w, UiLanguage::SimplifiedChinese);
    // "停止共享" at 13 px plus 36 = 88, raised to the minimum of 96.
    EXPECT_FLOAT_EQ(w.sharing_button_width(), 96);
    // "当前": two characters at 11 px plus 28 = 50, raised to the minimum of 58.
    EXPECT_FLOAT_EQ(w.current_badge_width(), 58);
    // "手动连接": 4 x 11 + 28 = 72, raised to 76.
    EXPECT_FLOAT_EQ(w.manual_connect_button_width(), 76);
}

TEST(StatusBadge, WidthCountsSevenPerAsciiAndThirteenPerOtherCharacter) {
    struct Case {
        const char* status_text;
        bool running;
        float width;
    };
    MainWindow w;
    w.set_running_text("Running");
    for (auto c : {Case{"Starting...", false, 11 * 7 + 42.0f}, Case{"x", false, 74}, Case{"ignored", true, 7 * 7 + 42.0f},
                   Case{"korvane-core 未运行", false, 13 * 7 + 3 * 13 + 42.0f},
                   Case{"a very long status text that goes on and on", false, 180}}) {
        w.set_status_text(QString::fromUtf8(c.status_text));
        w.set_core_running(c.running);
        fit_status_badge_width(w);
        EXPECT_FLOAT_EQ(w.status_badge_width(), c.width) << c.status_text;
    }
}

struct SelectLanguage : ::testing::Test {
    test::IsolatedHome home;
    MainWindow w;
    GuiState state{config::AppConfig{}};
};

TEST_F(SelectLanguage, StoresTheChoiceAndShowsItsMenuIndex) {
    std::vector<std::string> hooks;
    LanguageHooks h;
    h.localize_tray = [&](UiLanguage l, bool hidden) {
        hooks.push_back(std::string(config::ui_language_name(l)) + (hidden ? " hidden" : " shown"));
    };
    h.rerender_update_notice = [&](const updater::UpdateNotice& n, UiLanguage) { hooks.push_back("notes " + n.version); };
    state.with([](GuiStateFields& f) { f.render_signature = 7; });

    select_language("繁體中文", &w, state, h);
    EXPECT_EQ(w.language_index(), 2);
    EXPECT_EQ(w.window_title(), "Korvane 鍵鼠共享");
    EXPECT_EQ(state.with([](GuiStateFields& f) { return f.config.language; }), UiLanguage::TraditionalChinese);
    EXPECT_FALSE(state.with([](GuiStateFields& f) { return f.render_signature.has_value(); }));
    auto stored = config::read_stored_app_config();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->language, UiLanguage::TraditionalChinese);
    EXPECT_EQ(hooks, (std::vector<std::string>{"TraditionalChinese shown"}));

    // An update notice being shown has its notes rendered again; without a remembered notice there is
    // nothing to render.
    w.set_update_notice_inline(true);
    select_language("日本語", &w, state, h);
    EXPECT_EQ(hooks.back(), "Japanese shown");
    updater::UpdateNotice notice;
    notice.version = "1.0.10";
    state.with([&](GuiStateFields& f) { f.update_notice = notice; });
    select_language("nonsense", &w, state, h);
    EXPECT_EQ(w.language_index(), 0);
    EXPECT_EQ(config::read_stored_app_config()->language, UiLanguage::English);
    EXPECT_EQ(hooks.back(), "notes 1.0.10");
}

TEST_F(SelectLanguage, AFailedSaveIsLoggedAndTheLanguageStays) {
    // A folder where the file should be makes the write fail.
    std::filesystem::create_directories(config::app_config_path());
    test::LogRecorder logs;
    select_language("Français", &w, state, {});
    EXPECT_EQ(w.window_title(), "Korvane Partage");
    EXPECT_TRUE(logs.contains("[gui:glent] failed to save language setting: "));
    EXPECT_EQ(state.with([](GuiStateFields& f) { return f.config.language; }), UiLanguage::French);
}

TEST_F(SelectLanguage, WithoutAWindowOnlyTheStateChanges) {
    select_language("Deutsch", nullptr, state, {});
    EXPECT_EQ(state.with([](GuiStateFields& f) { return f.config.language; }), UiLanguage::German);
    EXPECT_EQ(w.language_index(), 0);
}

}  // namespace
}  // namespace korvane
