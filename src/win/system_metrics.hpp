#pragma once
// Seam: the system metrics and names the core reads at start-up (GetSystemMetrics with
// SM_CXVIRTUALSCREEN and SM_CYVIRTUALSCREEN, GetDpiForSystem, GetComputerNameW). The simulated system
// answers from its environment (src/sim/system/system_metrics.cpp).
#include <optional>
#include <string>

namespace korvane::win {

// GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN): the virtual screen as a
// process that is not DPI-aware sees it.
struct VirtualScreenMetrics {
    int cx = 0;
    int cy = 0;
};
VirtualScreenMetrics virtual_screen_metrics();

// GetDpiForSystem; 0 when it is not known.
unsigned dpi_for_system();

// GetComputerNameW converted to UTF-8 (at most 256 UTF-16 units); none when the call fails.
std::optional<std::string> computer_name();

}  // namespace korvane::win
