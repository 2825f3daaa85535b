#pragma once
// Injection primitives: the SendInput records for keys, buttons, wheel steps and absolute moves, and
// the mapping between program pixels (physical pixels of the virtual desktop, origin at its top-left)
// and the OS coordinates that a process which is not DPI-aware sees.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "input/keys.hpp"
#include "util/error.hpp"
#include "win/desktop_input.hpp"
#include "win/display.hpp"
#include "win/input_records.hpp"

namespace korvane::input {

// Written whole into dwExtraInfo of everything the core injects (wheel steps excepted); the
// keyboard hook compares it to tell the core's own keys from everyone else's.
inline constexpr std::uint64_t kSelfInjectionMarker = 0x4B565249;

// The OS virtual screen (SM_XVIRTUALSCREEN, SM_YVIRTUALSCREEN, SM_CXVIRTUALSCREEN,
// SM_CYVIRTUALSCREEN) as read, unscaled.
struct OsScreen {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const OsScreen&, const OsScreen&) = default;
};

// Both coordinate systems: the program's physical size and the OS metrics.
struct PointerMapping {
    std::uint32_t width = 1920;  // physical pixels (virtual_screen_size)
    std::uint32_t height = 1080;
    OsScreen os;
};

// Both as the display reports them now.
PointerMapping pointer_mapping(const win::Display& display);

// The OS metrics when they are usable (both sides above 0).
std::optional<OsScreen> os_virtual_screen(const PointerMapping& m);

// 0 when os or t is at most 1, else clamp(v, 0, os - 1) / (os - 1) x (t - 1).
double scale_axis(double v, double os, double t);

// OS point (GetCursorPos, hook records) to program pixels; unchanged without OS metrics.
std::pair<double, double> os_point_to_pixels(const PointerMapping& m, double x, double y);
// Program pixels to the integer OS point; the inverse of os_point_to_pixels.
std::pair<std::int32_t, std::int32_t> pointer_to_os(const PointerMapping& m, double x, double y);
// GetCursorPos in program pixels; none when the call fails.
std::optional<std::pair<double, double>> cursor_position(win::DesktopInput& desktop, const PointerMapping& m);

// The absolute move record (0..65535 over the virtual desktop) for a point in program pixels.
win::MouseInput absolute_move_input(const PointerMapping& m, double x, double y);

// One key as SendInput takes it: named keys by scan code (extended where the key table says so),
// Pause by its virtual key, Unknown up to 0xFFFF by virtual key. Fails for Fn and larger codes.
Result<win::KeyboardInput> key_input(Key key, bool release);
// Left, Right, Middle and the two extra buttons (Unknown 4 and 5); any other button fails.
Result<win::MouseInput> mouse_button_input(MouseButton button, bool press);

Status send_key_input(win::DesktopInput& desktop, Key key, bool release);
Status send_mouse_button(win::DesktopInput& desktop, MouseButton button, bool press);
// `data` is mouseData: signed for wheel steps, the X button number for X button events.
Status send_mouse_input(win::DesktopInput& desktop, std::int32_t dx, std::int32_t dy, std::uint32_t flags, std::int32_t data);
// One wheel step record (MOUSEEVENTF_WHEEL or MOUSEEVENTF_HWHEEL) with extra information 0: wheel input
// goes out as an input-simulation library sends it, without the marker.
Status send_wheel_input(win::DesktopInput& desktop, std::uint32_t flags, std::int32_t data);
Status move_cursor_absolute(win::DesktopInput& desktop, const PointerMapping& m, double x, double y);

}  // namespace korvane::input
