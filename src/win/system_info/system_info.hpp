#pragma once
// The size and scale of this machine's virtual screen, as the layout and the input code measure it.
#include <cstdint>
#include <optional>
#include <utility>

#include "win/display.hpp"

namespace korvane::system_info {

// Thousandths of the system scale: round(dpi / 96 x 1000), at least 1; none for a dpi of 0.
std::optional<std::uint32_t> scale_milli_for_dpi(unsigned dpi);

// The physical size of the virtual screen from the metrics of a process that is not DPI-aware:
// (1920, 1080) when either side is 0 or negative; each side scaled up by a scale above 1000.
std::pair<std::uint32_t, std::uint32_t> physical_screen_size(win::VirtualScreenMetrics metrics,
                                                            std::optional<std::uint32_t> scale_milli);

// The two from the machine's display.
std::optional<std::uint32_t> system_scale_milli(const win::Display& display);
std::pair<std::uint32_t, std::uint32_t> virtual_screen_size(const win::Display& display);

}  // namespace korvane::system_info
