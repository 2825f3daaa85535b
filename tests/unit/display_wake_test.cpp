// The display's power state as the input side reads it: the device handle opened once, a failed open
// never retried, and the prewarm that opens it before the first injected move.
#include <gtest/gtest.h>

#include "logging.hpp"
#include "sim/desktop/desktop.hpp"
#include "sim/display/display.hpp"
#include "util/time.hpp"
#include "win/input/display_wake.hpp"

namespace korvane::input {
namespace {

using namespace std::chrono_literals;

struct DisplayWakeFixture : ::testing::Test {
    sim::Display display{sim::DisplaySetup{}};
    std::vector<std::string> lines;
    logging::Capture capture{[this](logging::Level, std::string_view, std::string_view m) { lines.emplace_back(m); },
                             logging::Level::Info};
};

TEST_F(DisplayWakeFixture, TheStateFollowsTheDisplayOverOneHandle) {
    DisplayPowerHandle handle(display);
    const std::pair<sim::DisplayPowerMode, DisplayPowerState> cases[] = {
        {sim::DisplayPowerMode::On, DisplayPowerState::On},
        {sim::DisplayPowerMode::Off, DisplayPowerState::Off},
        {sim::DisplayPowerMode::Failing, DisplayPowerState::Unknown},
        {sim::DisplayPowerMode::On, DisplayPowerState::On},
    };
    for (const auto& [mode, want] : cases) {
        display.set_display_power(mode);
        EXPECT_EQ(handle.display_power_state(), want) << display_power_state_name(want);
    }
    EXPECT_EQ(display.display_opens(), 1u) << "opened on first use and kept";
    EXPECT_EQ(display.display_power_queries(), 4u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(DisplayWakeFixture, AFailedOpenIsLoggedOnceAndNeverRetried) {
    display.fail_display_open(5);
    {
        DisplayPowerHandle handle(display);
        EXPECT_EQ(handle.display_power_state(), DisplayPowerState::Unknown);
        display.fail_display_open(0);
        EXPECT_EQ(handle.display_power_state(), DisplayPowerState::Unknown);
    }
    EXPECT_EQ(display.display_opens(), 0u);
    EXPECT_EQ(display.display_power_queries(), 0u) << "no handle, no query";
    EXPECT_EQ(lines, std::vector<std::string>{"[input:wake] Windows display power state handle unavailable: 5"});
}

TEST_F(DisplayWakeFixture, PrewarmOpensAndQueriesOnceAndTheHandleClosesWithItsOwner) {
    {
        DisplayPowerHandle handle(display);
        ManualClock clock;
        display_wake_prewarm(handle, clock.clock());
        EXPECT_EQ(display.display_opens(), 1u);
        EXPECT_EQ(display.display_power_queries(), 1u);
        EXPECT_EQ(display.open_display_handles(), 1u);
        EXPECT_EQ(handle.display_power_state(), DisplayPowerState::On) << "the move after it reuses the handle";
        EXPECT_EQ(display.display_opens(), 1u);
    }
    EXPECT_EQ(display.open_display_handles(), 0u);
    EXPECT_EQ(lines, std::vector<std::string>{"[input:wake] Windows display wake prewarm took 0ms"});
}

struct Waking : DisplayWakeFixture {
    ManualClock clock;
    sim::Desktop desktop{display};
    DisplayWake wake{std::make_shared<DisplayPowerHandle>(display), display, desktop, clock.clock()};
};

TEST_F(Waking, AnOffDisplayIsWokenAtMostEvery2sAnUnreadableOneEvery5sAnOnOneNever) {
    using sim::DisplayPowerMode;
    struct Step {
        DisplayPowerMode mode;
        std::chrono::milliseconds after;
        bool woken;
    };
    const Step steps[] = {
        {DisplayPowerMode::On, 0ms, false},      {DisplayPowerMode::Off, 0ms, true},
        {DisplayPowerMode::Off, 1999ms, false},  {DisplayPowerMode::Off, 1ms, true},
        {DisplayPowerMode::Failing, 4999ms, false}, {DisplayPowerMode::Failing, 1ms, true},
        {DisplayPowerMode::Off, 1999ms, false},  {DisplayPowerMode::On, 60s, false},
        {DisplayPowerMode::Off, 0ms, true},
    };
    std::size_t wakes = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        display.set_display_power(steps[i].mode);
        clock.advance(steps[i].after);
        wake.before_move();
        const auto now = display.execution_state_requests().size();
        EXPECT_EQ(now - wakes, steps[i].woken ? 1u : 0u) << "step " << i;
        wakes = now;
    }
    EXPECT_EQ(display.execution_state_requests(), std::vector<std::uint32_t>(4, 0x3u)) << "system and display required";
    const sim::BroadcastMessage power_on{0x112, 0xF170, -1, 0x2, 100};
    EXPECT_EQ(desktop.broadcasts(), std::vector<sim::BroadcastMessage>(4, power_on));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[input:wake] sent Windows native display wake request"), 4);
}

TEST_F(Waking, ABroadcastThatFailsIsLoggedAsAWarning) {
    display.set_display_power(sim::DisplayPowerMode::Off);
    desktop.fail_calls(sim::DesktopCall::SendMessageTimeout, 1, 1460);
    wake.before_move();
    EXPECT_EQ(lines, std::vector<std::string>{"[input:wake] Windows native display wake request timed out or failed"});
    EXPECT_EQ(display.execution_state_requests().size(), 1u);
}

}  // namespace
}  // namespace korvane::input
