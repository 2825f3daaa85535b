#pragma once
// Where dialogs and popups go: the arithmetic in physical pixels (as Windows places windows), pure and
// testable, with the toolkit's logical coordinates converted by the main window's scale factor at the
// edges. Dialogs are centred on the main window, popups open at the pointer, and both stay 12 pixels
// inside the work area of the monitor nearest to their corner.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace korvane::glent_app {

inline constexpr std::int32_t kWorkAreaMargin = 12;

struct PhysicalRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 1;
    std::int32_t height = 1;
    friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

struct PhysicalPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPoint&, const PhysicalPoint&) = default;
};

// A monitor's work area: right and bottom are exclusive, as Windows' RECT has them.
struct WorkArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The work area of the monitor nearest to a physical point, none when it cannot be read.
using WorkAreaNear = std::function<std::optional<WorkArea>(PhysicalPoint)>;

// A scale factor below 1 counts as 1.
double effective_scale(double scale);
// A logical length in physical pixels: the nearest integer (halves away from zero), at least 1.
std::int32_t physical_length(double logical, double scale);

// The corner moved inside the work area near (x, y) with the margin; none without a work area.
std::optional<PhysicalPoint> clamp_to_work_area(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                                const WorkAreaNear& work_area);

// A window of logical size w x h with its corner at the logical offset (ox, oy) from the main window's.
PhysicalRect place_at_offset(const PhysicalRect& main, double scale, double ox, double oy, double w, double h,
                             const WorkAreaNear& work_area);
// Centred on the main window.
PhysicalRect place_centered(const PhysicalRect& main, double scale, double w, double h, const WorkAreaNear& work_area);
// With its corner at the pointer; without a pointer, at the anchor's offset from the main window.
PhysicalRect place_near_pointer(std::optional<PhysicalPoint> pointer, const PhysicalRect& main, double scale,
                                double anchor_x, double anchor_y, double w, double h, const WorkAreaNear& work_area);

// The Input Devices window's height for its rows (172 without the device list), the list area's
// height and whether that list scrolls.
struct InputDevicesGeometry {
    double window_height = 0;
    double list_area_height = 0;
    bool scrolls = false;
    friend bool operator==(const InputDevicesGeometry&, const InputDevicesGeometry&) = default;
};
InputDevicesGeometry input_devices_geometry(bool device_sharing_enabled, std::size_t rows);

}  // namespace korvane::glent_app
