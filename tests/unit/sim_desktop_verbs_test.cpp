// The desktop's control verbs act as the user or another program would, answer what the core did,
// and refuse a faulty request with a reply naming the fault, changing nothing.
#include <gtest/gtest.h>

#include "input/keys.hpp"
#include "sim/control/verbs.hpp"
#include "win/input/send.hpp"

namespace korvane::sim {
namespace {

std::vector<std::string> values(Machine& m, std::string_view line) {
    auto r = answer_control_request(m, line);
    EXPECT_FALSE(r.error) << line << ": " << r.error.value_or("");
    return r.values;
}

using Values = std::vector<std::string>;

TEST(SimDesktopVerbs, PhysicalInputReachesTheApplication) {
    Machine machine({.display = {.screen = {1536, 864, -1536, 0}, .dpi = 120}});
    values(machine, "key lshift down");
    values(machine, "key a down");
    values(machine, "key a up");
    values(machine, "key-code 0x13 0x45 0 down");
    values(machine, "teleport -1000 100");
    values(machine, "move 5 -3");
    values(machine, "button x1 down");
    values(machine, "wheel -120");
    EXPECT_EQ(values(machine, "app"), (Values{"keydown,0xa0,0x2a,0", "keydown,0x41,0x1e,0", "keyup,0x41,0x1e,0",
                                             "keydown,0x13,0x45,0", "move,-995,97", "down,x1,-995,97", "wheel,-120"}));
    EXPECT_EQ(values(machine, "app 5"), (Values{"down,x1,-995,97", "wheel,-120"}));
    EXPECT_EQ(values(machine, "key-state lshift"), Values{"down"});
    EXPECT_EQ(values(machine, "key-state 0x41"), Values{"up"});
    EXPECT_EQ(values(machine, "cursor"), (Values{"-995", "97", "0"}));
    values(machine, "move-to -1 863");
    EXPECT_EQ(values(machine, "cursor"), (Values{"-1", "863", "0"}));
    EXPECT_EQ(values(machine, "screen"), Values{"1536x864@-1536,0"});
}

TEST(SimDesktopVerbs, InjectedRecordsAndForeignPrograms) {
    Machine machine;
    auto& d = machine.desktop();
    ASSERT_TRUE(input::send_key_input(d, input::Key::named(input::KeyName::Delete), false));
    values(machine, "foreign-key 0x42 0 0");
    values(machine, "foreign-mouse 10 0 0 0x1 7");
    auto injected = values(machine, "injected");
    ASSERT_EQ(injected.size(), 1u) << "foreign programs' input is not the core's";
    EXPECT_TRUE(injected[0].starts_with("key,0x0,0x53,0x9,0x4b565249,")) << injected[0];
    EXPECT_TRUE(values(machine, "injected 1").empty());
    auto app = values(machine, "app");
    ASSERT_EQ(app.size(), 3u);
    EXPECT_EQ(app[0], "keydown,0x2e,0x53,1,injected");
    EXPECT_EQ(app[1], "keydown,0x42,0x0,0,injected");
    EXPECT_EQ(app[2], "move,970,540,injected");
}

TEST(SimDesktopVerbs, SettingsAndFailures) {
    Machine machine;
    EXPECT_EQ(values(machine, "pointer-settings"), (Values{"10", "6", "10", "0"}));
    EXPECT_EQ(values(machine, "pointer-settings 20 4 8 2"), (Values{"20", "4", "8", "2"}));
    values(machine, "fail SendInput 1 5");
    EXPECT_FALSE(input::send_key_input(machine.desktop(), input::Key::named(input::KeyName::A), false));
    EXPECT_TRUE(input::send_key_input(machine.desktop(), input::Key::named(input::KeyName::A), false));
    values(machine, "fail GetCursorPos -1 5");
    EXPECT_FALSE(machine.desktop().get_cursor_pos());
    values(machine, "fail-clear");
    EXPECT_TRUE(machine.desktop().get_cursor_pos());
    EXPECT_EQ(values(machine, "hooks"), Values{"0"});
}

TEST(SimDesktopVerbs, FaultyRequestsAreNamedAndChangeNothing) {
    Machine machine;
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"key nosuch down", "unknown key \"nosuch\" (korvane-sim key-names lists them)"},
        {"key a sideways", "expected \"down\" or \"up\", not \"sideways\""},
        {"key a", "\"key\" takes 2 arguments, not 1"},
        {"move x 1", "DX must be a number, not \"x\""},
        {"move 1 99999999999", "DY is out of range: 99999999999"},
        {"wheel 40000", "DELTA is out of range: 40000"},
        {"key-code 0x41 0x1e 2 down", "EXT must be 0 or 1"},
        {"button thumb down", "unknown button \"thumb\" (left, right, middle, x1, x2)"},
        {"move-stream 1 0 0 10", "RATE must be at least 1"},
        {"fail SendInputs 1 5", "unknown call \"SendInputs\""},
        {"pointer-settings 1 2", "\"pointer-settings\" takes no arguments or SPEED T1 T2 ACCEL"},
        {"app -1", "FROM is out of range: -1"},
    };
    for (const auto& c : cases) {
        auto r = answer_control_request(machine, c.line);
        EXPECT_EQ(r.error, std::optional<std::string>(c.error)) << c.line;
    }
    EXPECT_TRUE(values(machine, "app").empty());
    EXPECT_EQ(values(machine, "pointer-settings"), (Values{"10", "6", "10", "0"}));
    EXPECT_TRUE(input::send_key_input(machine.desktop(), input::Key::named(input::KeyName::A), false));
    EXPECT_EQ(values(machine, "key-names").size(), physical_key_names().size());
}

}  // namespace
}  // namespace korvane::sim
