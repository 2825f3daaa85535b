#include "glent_app/placement.hpp"

#include <algorithm>
#include <cmath>

namespace korvane::glent_app {

namespace {
std::int32_t nearest(double v) { return static_cast<std::int32_t>(std::lround(v)); }
}  // namespace

double effective_scale(double scale) { return std::isfinite(scale) && scale > 1.0 ? scale : 1.0; }

std::int32_t physical_length(double logical, double scale) {
    return std::max<std::int32_t>(1, nearest(logical * effective_scale(scale)));
}

std::optional<PhysicalPoint> clamp_to_work_area(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                                const WorkAreaNear& work_area) {
    const auto work = work_area ? work_area(PhysicalPoint{x, y}) : std::nullopt;
    if (!work) return std::nullopt;
    const std::int32_t min_x = work->left + kWorkAreaMargin;
    const std::int32_t min_y = work->top + kWorkAreaMargin;
    return PhysicalPoint{std::clamp(x, min_x, std::max(min_x, work->right - w - kWorkAreaMargin)),
                         std::clamp(y, min_y, std::max(min_y, work->bottom - h - kWorkAreaMargin))};
}

PhysicalRect place_at_offset(const PhysicalRect& main, double scale, double ox, double oy, double w, double h,
                             const WorkAreaNear& work_area) {
    const double s = effective_scale(scale);
    const std::int32_t pw = physical_length(w, s);
    const std::int32_t ph = physical_length(h, s);
    const std::int32_t x = main.left + nearest(ox * s);
    const std::int32_t y = main.top + nearest(oy * s);
    if (auto p = clamp_to_work_area(x, y, pw, ph, work_area)) return PhysicalRect{p->x, p->y, pw, ph};
    const double lx = std::clamp(ox, double(kWorkAreaMargin), std::max(main.width / s - w - kWorkAreaMargin, double(kWorkAreaMargin)));
    const double ly = std::clamp(oy, double(kWorkAreaMargin), std::max(main.height / s - h - kWorkAreaMargin, double(kWorkAreaMargin)));
    return PhysicalRect{main.left + nearest(lx * s), main.top + nearest(ly * s), pw, ph};
}

PhysicalRect place_centered(const PhysicalRect& main, double scale, double w, double h, const WorkAreaNear& work_area) {
    const double s = effective_scale(scale);
    return place_at_offset(main, s, (main.width / s - w) / 2, (main.height / s - h) / 2, w, h, work_area);
}

PhysicalRect place_near_pointer(std::optional<PhysicalPoint> pointer, const PhysicalRect& main, double scale,
                                double anchor_x, double anchor_y, double w, double h, const WorkAreaNear& work_area) {
    if (!pointer) return place_at_offset(main, scale, anchor_x, anchor_y, w, h, work_area);
    const std::int32_t pw = physical_length(w, scale);
    const std::int32_t ph = physical_length(h, scale);
    PhysicalPoint corner = *pointer;
    if (auto p = clamp_to_work_area(corner.x, corner.y, pw, ph, work_area)) corner = *p;
    return PhysicalRect{corner.x, corner.y, pw, ph};
}

InputDevicesGeometry input_devices_geometry(bool device_sharing_enabled, std::size_t rows) {
    if (!device_sharing_enabled) return InputDevicesGeometry{172, 28, false};
    const double n = static_cast<double>(rows);
    const double list = rows == 0 ? 28.0 : 46.0 * n + 8.0 * (n - 1.0);
    const double height = std::min(560.0, std::max(272.0, 226.0 + list));
    const double area = std::max(height - 226.0, 28.0);
    return InputDevicesGeometry{height, area, list > area + 0.5};
}

}  // namespace korvane::glent_app
