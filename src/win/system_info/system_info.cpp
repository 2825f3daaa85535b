#include "win/system_info/system_info.hpp"

#include <algorithm>
#include <cmath>

namespace korvane::system_info {

namespace {
std::uint32_t clamp_u32(double v) {
    return static_cast<std::uint32_t>(std::clamp(std::round(v), 1.0, 4294967295.0));
}
}  // namespace

std::optional<std::uint32_t> scale_milli_for_dpi(unsigned dpi) {
    if (dpi == 0) return std::nullopt;
    return clamp_u32(static_cast<double>(dpi) / 96.0 * 1000.0);
}

std::pair<std::uint32_t, std::uint32_t> physical_screen_size(win::VirtualScreenMetrics m,
                                                            std::optional<std::uint32_t> scale_milli) {
    if (m.cx <= 0 || m.cy <= 0) return {1920, 1080};
    auto w = static_cast<std::uint32_t>(m.cx);
    auto h = static_cast<std::uint32_t>(m.cy);
    if (!scale_milli || *scale_milli <= 1000) return {w, h};
    double f = static_cast<double>(*scale_milli) / 1000.0;
    return {clamp_u32(w * f), clamp_u32(h * f)};
}

std::optional<std::uint32_t> system_scale_milli(const win::Display& display) {
    return scale_milli_for_dpi(display.dpi_for_system());
}

std::pair<std::uint32_t, std::uint32_t> virtual_screen_size(const win::Display& display) {
    return physical_screen_size(display.virtual_screen_metrics(), system_scale_milli(display));
}

}  // namespace korvane::system_info
