#include "platform_setup/firewall.hpp"

#include <gtest/gtest.h>

#include "stand_in_tools.hpp"
#include "test_env.hpp"

namespace korvane::platform_setup {
namespace {

using Calls = std::vector<std::vector<std::string>>;

struct Firewall : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};
    std::string exe = process::current_exe_path()->string();

    std::vector<std::string> netsh(std::vector<std::string> rest) {
        std::vector<std::string> c{"netsh", "advfirewall", "firewall"};
        c.insert(c.end(), rest.begin(), rest.end());
        return c;
    }
    void put_all_rules(const std::string& program) {
        tools.put_rule("Korvane Inbound", {"dir=in", "program=" + program});
        tools.put_rule("Korvane Outbound", {"dir=out", "program=" + program});
        tools.put_rule("Korvane TCP 19877", {"dir=in", "protocol=TCP", "localport=19877"});
        tools.put_rule("Korvane Discovery UDP 19876", {"dir=in", "protocol=UDP", "localport=19876"});
    }
};

TEST_F(Firewall, ApplyRemovesThenAddsTheFourRules) {
    EXPECT_TRUE(firewall_rules_missing());
    tools.clear_calls();
    ASSERT_TRUE(apply_firewall_rules());
    EXPECT_EQ(tools.calls(),
              (Calls{
                  netsh({"delete", "rule", "name=Korvane Inbound"}),
                  netsh({"delete", "rule", "name=Korvane Outbound"}),
                  netsh({"delete", "rule", "name=Korvane TCP 19877"}),
                  netsh({"delete", "rule", "name=Korvane Discovery UDP 19876"}),
                  netsh({"add", "rule", "name=Korvane Inbound", "dir=in", "action=allow", "program=" + exe,
                         "enable=yes", "profile=any"}),
                  netsh({"add", "rule", "name=Korvane Outbound", "dir=out", "action=allow", "program=" + exe,
                         "enable=yes", "profile=any"}),
                  netsh({"add", "rule", "name=Korvane TCP 19877", "dir=in", "action=allow", "protocol=TCP",
                         "localport=19877", "enable=yes", "profile=any"}),
                  netsh({"add", "rule", "name=Korvane Discovery UDP 19876", "dir=in", "action=allow",
                         "protocol=UDP", "localport=19876", "enable=yes", "profile=any"}),
              }));
    tools.clear_calls();
    EXPECT_FALSE(firewall_rules_missing());
    EXPECT_EQ(tools.calls(), (Calls{
                                 netsh({"show", "rule", "name=Korvane Inbound", "verbose"}),
                                 netsh({"show", "rule", "name=Korvane Outbound", "verbose"}),
                                 netsh({"show", "rule", "name=Korvane TCP 19877", "verbose"}),
                                 netsh({"show", "rule", "name=Korvane Discovery UDP 19876", "verbose"}),
                             }));
}

TEST_F(Firewall, ProgramRulesMatchThisExecutableInAnyLetterCase) {
    struct Case {
        std::string program;
        bool missing;
    };
    std::string upper = exe;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {exe, false},
        {upper, false},
        {"/elsewhere/korvane-core", true},
    };
    for (const auto& c : cases) {
        put_all_rules(c.program);
        EXPECT_EQ(firewall_rules_missing(), c.missing) << c.program;
    }
}

TEST_F(Firewall, AddErrorsNameTheRule) {
    tools.set_not_elevated(true);
    auto st = apply_firewall_rules();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text,
              "Korvane Inbound: status=exit code: 1, "
              "stdout=The requested operation requires elevation (Run as administrator)., stderr=");
    home.env().set("PATH", (home.root() / "empty").string());
    auto missing = add_port_rule("Korvane TCP 19877", "TCP", 19877);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "Korvane TCP 19877: cannot start netsh: program not found");
}

TEST_F(Firewall, WithoutNetshRulesCountAsMissingAndRemovalFails) {
    put_all_rules(exe);
    home.env().set("PATH", (home.root() / "empty").string());
    EXPECT_TRUE(firewall_rules_missing());
    auto st = remove_firewall_rules();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "cannot start netsh: program not found");
}

TEST_F(Firewall, StartCheckAddsMissingRulesWhenElevated) {
    check_firewall_rules_at_start();
    EXPECT_FALSE(firewall_rules_missing());
    tools.clear_calls();
    check_firewall_rules_at_start();
    EXPECT_TRUE(tools.calls_of("netsh", "add").empty());
    EXPECT_TRUE(tools.calls_of("net").empty());
}

}  // namespace
}  // namespace korvane::platform_setup
