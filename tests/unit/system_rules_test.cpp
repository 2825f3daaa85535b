#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "win/system_rules/after_listen.hpp"
#include "win/system_rules/texts.hpp"

namespace korvane::system_rules {
namespace {

using config::UiLanguage;

TEST(SystemRulesTexts, LanguagesAndValues) {
    struct Case {
        Text text;
        UiLanguage language;
        std::vector<std::string_view> values;
        std::string expected;
    };
    const Case cases[] = {
        {Text::RulesChecked, UiLanguage::German, {}, "Windows-Firewall-Regeln geprüft"},
        {Text::RulesChecked, UiLanguage::Japanese, {}, "Windowsファイアウォール規則を確認しました"},
        {Text::PathUnknown, UiLanguage::French, {}, "Impossible de trouver le chemin de l\u2019application"},
        {Text::CheckFailed, UiLanguage::English, {"Korvane Inbound", "boom"},
         "Failed to call netsh to check rule Korvane Inbound. (boom)"},
        {Text::CheckFailed, UiLanguage::SimplifiedChinese, {"Korvane Inbound", "boom"},
         "无法调用 netsh 检查规则 Korvane Inbound。(boom)"},
        {Text::PathUnreadable, UiLanguage::TraditionalChinese, {"e"}, "無法讀取目前程式路徑，不能檢查 Windows 防火牆規則。(e)"},
        {Text::PortRuleWriteFailed, UiLanguage::German, {"e"},
         "Windows-Firewall-Portregel konnte nicht geschrieben werden. (e)"},
        {Text::ProgramRuleWriteFailed, UiLanguage::French, {"e"},
         "Échec de l\u2019écriture de la règle d\u2019application du pare-feu Windows. (e)"},
        {Text::MayBeBlocking, UiLanguage::TraditionalChinese, {}, "Windows 防火牆可能阻擋 Korvane"},
        {Text::RuleOutput, UiLanguage::French, {"x"}, "Sortie : x. "},
        // A value that looks like a slot is copied, not filled.
        {Text::RuleError, UiLanguage::English, {"{}"}, "Error: {}. "},
        {Text::RulesChecked, static_cast<UiLanguage>(9), {}, "Windows firewall rules checked"},
    };
    for (const auto& c : cases) {
        std::string got;
        switch (c.values.size()) {
            case 0: got = format_text(c.text, c.language); break;
            case 1: got = format_text(c.text, c.language, {c.values[0]}); break;
            default: got = format_text(c.text, c.language, {c.values[0], c.values[1]}); break;
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(SystemRulesTexts, FailureTextAddsOnlyTheOutputsThatSaySomething) {
    struct Case {
        UiLanguage language;
        std::string out, err;
        std::string expected;
    };
    const Case cases[] = {
        {UiLanguage::English, " denied\r\n", "", "Rule R configuration failed. Output: denied. "},
        {UiLanguage::English, "", "bad", "Rule R configuration failed. Error: bad. "},
        {UiLanguage::English, "o", "e", "Rule R configuration failed. Output: o. Error: e. "},
        {UiLanguage::English, " \n", "\t", "Rule R configuration failed. "},
        {UiLanguage::Japanese, "o", "e", "規則 R の設定に失敗しました。出力: o。エラー: e。"},
        {UiLanguage::German, "o", "", "Regel R konnte nicht konfiguriert werden. Ausgabe: o. "},
    };
    for (const auto& c : cases) {
        process::Output o{process::ExitStatus{1, 0}, c.out, c.err};
        EXPECT_EQ(netsh_failure_text(c.language, "R", o), c.expected);
    }
}

struct AfterListen : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};
    std::atomic<bool> running{true};
    std::atomic<std::uint16_t> port{0};
    int sleeps = 0;

    // The listener binds `port` after `after` rounds of waiting.
    void run(UiLanguage language, std::uint16_t bound, int after) {
        apply_system_rules_after_listen(language, running, port, [&](std::chrono::milliseconds d) {
            EXPECT_EQ(d.count(), 100);
            if (++sleeps == after) port = bound;
        });
    }
};

TEST_F(AfterListen, AddsRulesForTheBoundPort) {
    test::LogRecorder log;
    run(UiLanguage::English, 19878, 3);
    EXPECT_EQ(sleeps, 3);
    EXPECT_TRUE(tools.has_rule("Korvane TCP 19878"));
    EXPECT_FALSE(tools.has_rule("Korvane TCP 19877"));
    EXPECT_EQ(tools.calls_of("netsh", "add").size(), 4u);
    EXPECT_EQ(tools.calls_of("netsh", "show")[2],
              (std::vector<std::string>{"netsh", "advfirewall", "firewall", "show", "rule", "name=Korvane TCP 19878"}));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, logging::Level::Info);
    EXPECT_EQ(log.records()[0].target, "korvane::core");
    EXPECT_EQ(log.records()[0].message, "[core] Windows firewall rules checked");

    // A second start finds everything in place and adds nothing.
    tools.clear_calls();
    port = 0;
    sleeps = 0;
    run(UiLanguage::German, 19878, 1);
    EXPECT_TRUE(tools.calls_of("netsh", "add").empty());
    EXPECT_EQ(log.records().back().message, "[core] Windows-Firewall-Regeln geprüft");
}

TEST_F(AfterListen, CollectsEveryFailureInTheUsersLanguage) {
    tools.set_not_elevated(true);
    tools.put_rule("Korvane Outbound", {"dir=out", "program=/x"});
    test::LogRecorder log;
    run(UiLanguage::English, 19877, 1);
    const std::string denied = "Output: The requested operation requires elevation (Run as administrator).. ";
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, logging::Level::Warn);
    EXPECT_EQ(log.records()[0].message,
              "[core] Windows firewall may be blocking Korvane: Rule Korvane Inbound configuration failed. " + denied +
                  "; Rule Korvane TCP 19877 configuration failed. " + denied +
                  "; Rule Korvane Discovery UDP 19876 configuration failed. " + denied);
}

TEST_F(AfterListen, ReportsAMissingNetshForEachRule) {
    home.env().set("PATH", (home.root() / "empty").string());
    test::LogRecorder log;
    run(UiLanguage::English, 19877, 1);
    const std::string why = "(cannot start netsh: program not found)";
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message,
              "[core] Windows firewall may be blocking Korvane: Failed to call netsh to check rule Korvane Inbound. " +
                  why + "; Failed to call netsh to check rule Korvane Outbound. " + why +
                  "; Failed to call netsh to check rule Korvane TCP 19877. " + why +
                  "; Failed to call netsh to check rule Korvane Discovery UDP 19876. " + why);
}

TEST_F(AfterListen, GivesUpWhenTheListenerNeverBinds) {
    test::LogRecorder log;
    run(UiLanguage::English, 19877, 1000);
    EXPECT_EQ(sleeps, 100);
    EXPECT_TRUE(tools.calls().empty());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, logging::Level::Warn);
    EXPECT_EQ(log.records()[0].message, "[core] timed out waiting for listen port before applying system rules");
}

TEST_F(AfterListen, EndsQuietlyWhenTheCoreStops) {
    test::LogRecorder log;
    apply_system_rules_after_listen(UiLanguage::English, running, port, [&](std::chrono::milliseconds) {
        if (++sleeps == 2) running = false;
    });
    EXPECT_EQ(sleeps, 2);
    EXPECT_TRUE(log.records().empty());
    EXPECT_TRUE(tools.calls().empty());
}

// A stop while the rules are checked ends the check after the netsh call in progress, without a
// word: the core that stops must not wait for the other rules.
TEST_F(AfterListen, AStopDuringTheCheckEndsItBetweenTwoRules) {
    test::TempDir dir;
    const auto calls = dir / "calls";
    const auto release = dir / "release";
    {
        std::ofstream netsh(dir / "netsh");
        netsh << "#!/bin/sh\necho \"$*\" >> '" << calls.string() << "'\n"
              << "while [ ! -e '" << release.string() << "' ]; do sleep 0.01; done\n";
    }
    std::filesystem::permissions(dir / "netsh", std::filesystem::perms::owner_all);
    home.env().set("PATH", dir.path().string() + ":/usr/bin:/bin");
    port = 19877;
    test::LogRecorder log;
    std::thread check([&] { apply_system_rules_after_listen(UiLanguage::English, running, port); });
    while (!std::filesystem::exists(calls)) std::this_thread::yield();
    running = false;
    std::ofstream(release.string()) << "go";
    check.join();
    std::ifstream in(calls);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) ++n;
    EXPECT_EQ(n, 1) << "no rule after the stop";
    EXPECT_TRUE(log.records().empty());
}

}  // namespace
}  // namespace korvane::system_rules
