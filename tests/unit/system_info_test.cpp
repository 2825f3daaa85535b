#include <gtest/gtest.h>

#include "test_env.hpp"
#include "win/system_info/system_info.hpp"

namespace korvane::system_info {
namespace {

TEST(SystemInfo, ScaleFromTheSystemDpi) {
    EXPECT_EQ(scale_milli_for_dpi(0), std::nullopt);
    EXPECT_EQ(scale_milli_for_dpi(96), 1000u);
    EXPECT_EQ(scale_milli_for_dpi(120), 1250u);
    EXPECT_EQ(scale_milli_for_dpi(144), 1500u);
    EXPECT_EQ(scale_milli_for_dpi(1), 10u);
}

TEST(SystemInfo, PhysicalSizeOfTheVirtualScreen) {
    struct Case {
        win::VirtualScreenMetrics metrics;
        std::optional<std::uint32_t> scale;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {{1536, 864}, 1250, 1920, 1080},
        {{1920, 1080}, 1000, 1920, 1080},
        {{2560, 1440}, std::nullopt, 2560, 1440},
        {{2560, 1440}, 750, 2560, 1440},
        {{0, 1080}, 1250, 1920, 1080},
        {{1920, -1}, std::nullopt, 1920, 1080},
    };
    for (const auto& c : cases) {
        auto [w, h] = physical_screen_size(c.metrics, c.scale);
        EXPECT_EQ(w, c.w) << c.metrics.cx;
        EXPECT_EQ(h, c.h) << c.metrics.cy;
    }
}

TEST(SystemInfo, TheSimulatedDisplayFollowsItsEnvironment) {
    test::EnvGuard env;
    env.set("KORVANE_SIM_SCREEN", std::nullopt);
    env.set("KORVANE_SIM_DPI", std::nullopt);
    EXPECT_EQ(virtual_screen_size(), std::make_pair(1920u, 1080u));
    EXPECT_EQ(system_scale_milli(), 1000u);
    env.set("KORVANE_SIM_SCREEN", "1536x864");
    env.set("KORVANE_SIM_DPI", "120");
    EXPECT_EQ(virtual_screen_size(), std::make_pair(1920u, 1080u));
    EXPECT_EQ(system_scale_milli(), 1250u);
    env.set("KORVANE_SIM_SCREEN", "wide");
    EXPECT_EQ(virtual_screen_size(), std::make_pair(2400u, 1350u));
}

}  // namespace
}  // namespace korvane::system_info
