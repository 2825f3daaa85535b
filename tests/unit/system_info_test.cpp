#include <gtest/gtest.h>

#include "sim/machine/machine.hpp"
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

TEST(SystemInfo, TheScreenIsMeasuredOnTheMachinesDisplay) {
    sim::Machine plain;
    EXPECT_EQ(virtual_screen_size(plain.display()), std::make_pair(1920u, 1080u));
    EXPECT_EQ(system_scale_milli(plain.display()), 1000u);
    sim::Machine scaled({.display = {.screen = {1536, 864}, .dpi = 120}});
    EXPECT_EQ(virtual_screen_size(scaled.display()), std::make_pair(1920u, 1080u));
    EXPECT_EQ(system_scale_milli(scaled.display()), 1250u);
    sim::Machine unknown_dpi({.display = {.screen = {1536, 864}, .dpi = 0}});
    EXPECT_EQ(virtual_screen_size(unknown_dpi.display()), std::make_pair(1536u, 864u));
    EXPECT_EQ(system_scale_milli(unknown_dpi.display()), std::nullopt);
}

}  // namespace
}  // namespace korvane::system_info
