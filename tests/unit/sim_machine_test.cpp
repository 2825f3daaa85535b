// The simulated machine: what it is made with, read once from the environment, and several machines
// in one process, each with its own services.
#include <gtest/gtest.h>

#include "sim/machine/machine.hpp"
#include "test_env.hpp"

namespace korvane::sim {
namespace {

TEST(SimMachine, ScreenAndDpiVariables) {
    using Screen = std::optional<win::VirtualScreenMetrics>;
    const std::pair<const char*, Screen> screens[] = {
        {"1536x864", win::VirtualScreenMetrics{1536, 864}},
        {"3840x1080", win::VirtualScreenMetrics{3840, 1080}},
        // Sizes of 0 or less are the measuring code's to replace, as with a real system's answer.
        {"0x-1", win::VirtualScreenMetrics{0, -1}},
        {"wide", std::nullopt}, {"", std::nullopt}, {"1536x", std::nullopt}, {"x864", std::nullopt},
        {"1536 x 864", std::nullopt}, {"1536x864x2", std::nullopt}, {"1536X864", std::nullopt},
        {"1536x864@-1536,0", win::VirtualScreenMetrics{1536, 864, -1536, 0}},
        {"1920x1080@0,-1080", win::VirtualScreenMetrics{1920, 1080, 0, -1080}},
        {"1536x864@-1536", std::nullopt}, {"1536x864@", std::nullopt}, {"1536x864@a,0", std::nullopt},
        {"@0,0", std::nullopt}, {"1536x864@1,2,3", std::nullopt},
    };
    for (const auto& [text, want] : screens) EXPECT_EQ(parse_screen_variable(text), want) << text;

    const std::pair<const char*, std::optional<unsigned>> dpis[] = {
        {"120", 120u}, {"96", 96u}, {"0", 0u}, {"-1", std::nullopt}, {"", std::nullopt},
        {" 96", std::nullopt}, {"96dpi", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& [text, want] : dpis) EXPECT_EQ(parse_dpi_variable(text), want) << text;
}

TEST(SimMachine, TheEnvironmentIsReadOnceWhenTheMachineIsMade) {
    test::EnvGuard env;
    env.set("KORVANE_SIM_SCREEN", std::nullopt);
    env.set("KORVANE_SIM_DPI", std::nullopt);
    EXPECT_EQ(machine_setup_from_environment(), MachineSetup{});

    env.set("KORVANE_SIM_SCREEN", "wide");
    env.set("KORVANE_SIM_DPI", "many");
    EXPECT_EQ(machine_setup_from_environment(), MachineSetup{}) << "unreadable values keep the defaults";

    env.set("KORVANE_SIM_SCREEN", "1536x864");
    env.set("KORVANE_SIM_DPI", "120");
    Machine machine(machine_setup_from_environment());
    env.set("KORVANE_SIM_SCREEN", "800x600");
    env.set("KORVANE_SIM_DPI", "96");
    EXPECT_EQ(machine.display().virtual_screen_metrics(), (win::VirtualScreenMetrics{1536, 864}));
    EXPECT_EQ(machine.display().dpi_for_system(), 120u);
}

TEST(SimMachine, MachinesInOneProcessEachHaveTheirOwnServices) {
    Machine a({.display = {.screen = {1920, 1080}, .dpi = 96}});
    Machine b({.display = {.screen = {2560, 1440}, .dpi = 144}});
    win::Platform pa = a.platform();
    win::Platform pb = b.platform();
    EXPECT_EQ(pa.display.virtual_screen_metrics(), (win::VirtualScreenMetrics{1920, 1080}));
    EXPECT_EQ(pb.display.virtual_screen_metrics(), (win::VirtualScreenMetrics{2560, 1440}));
    EXPECT_EQ(pb.display.dpi_for_system(), 144u);
    // The seams a platform hands out are the machine's own services.
    EXPECT_EQ(&pa.display, static_cast<win::Display*>(&a.display()));
    EXPECT_EQ(&pa.capture, static_cast<win::ScreenCapture*>(&a.display()));
    EXPECT_EQ(&pa.input, static_cast<win::DesktopInput*>(&a.desktop()));
    EXPECT_EQ(&pa.windows, static_cast<win::WindowSystem*>(&a.desktop()));
    EXPECT_EQ(&pa.clipboard, static_cast<win::ClipboardApi*>(&a.clipboard()));
    EXPECT_EQ(&pa.ole, static_cast<win::OleClipboard*>(&a.clipboard()));
    EXPECT_NE(&pa.clipboard, &pb.clipboard);
    EXPECT_NE(&pa.input, &pb.input);
}

}  // namespace
}  // namespace korvane::sim
