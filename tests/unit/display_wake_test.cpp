// The display's power state as the input side reads it: the device handle opened once, a failed open
// never retried, and the prewarm that opens it before the first injected move.
#include <gtest/gtest.h>

#include "logging.hpp"
#include "sim/display/display.hpp"
#include "util/time.hpp"
#include "win/input/display_wake.hpp"

namespace korvane::input {
namespace {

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

}  // namespace
}  // namespace korvane::input
