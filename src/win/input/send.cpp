#include "win/input/send.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "logging.hpp"
#include "util/numeric.hpp"
#include "win/system_info/system_info.hpp"

namespace korvane::input {

namespace {

constexpr std::string_view kLogTarget = "korvane::input";

constexpr std::uint16_t kVkPause = 0x13;
constexpr std::uint16_t kScanPause = 0x45;
constexpr std::uint32_t kAbsoluteMoveFlags =
    win::kMouseEventMove | win::kMouseEventVirtualDesk | win::kMouseEventAbsolute;

Status send_one(win::DesktopInput& desktop, const win::Input& input, const char* failure) {
    if (desktop.send_input(std::span(&input, 1)) != 1) return fail(failure);
    return {};
}

std::int32_t absolute_axis(std::int32_t p, std::int32_t origin, std::int32_t size) {
    double v = std::round((static_cast<double>(p) - origin) * 65535.0 / std::max(size - 1, 1));
    return static_cast<std::int32_t>(std::clamp(v, 0.0, 65535.0));
}

}  // namespace

PointerMapping pointer_mapping(const win::Display& display) {
    auto [w, h] = system_info::virtual_screen_size(display);
    auto m = display.virtual_screen_metrics();
    return PointerMapping{w, h, OsScreen{m.x, m.y, m.cx, m.cy}};
}

std::optional<OsScreen> os_virtual_screen(const PointerMapping& m) {
    if (m.os.width <= 0 || m.os.height <= 0) return std::nullopt;
    return m.os;
}

double scale_axis(double v, double os, double t) {
    if (os <= 1 || t <= 1) return 0;
    return std::clamp(v, 0.0, os - 1) / (os - 1) * (t - 1);
}

std::pair<double, double> os_point_to_pixels(const PointerMapping& m, double x, double y) {
    auto os = os_virtual_screen(m);
    if (!os) return {x, y};
    static std::once_flag logged;
    std::call_once(logged, [&] {
        logging::info(kLogTarget,
                      "[input:hook] Windows pointer coordinate mapping os_origin=({}, {}) os_size={}x{} korvane_size={}x{}",
                      os->x, os->y, os->width, os->height, m.width, m.height);
    });
    double w = std::max<std::uint32_t>(m.width, 1);
    double h = std::max<std::uint32_t>(m.height, 1);
    return {scale_axis(x - os->x, os->width, w), scale_axis(y - os->y, os->height, h)};
}

std::pair<std::int32_t, std::int32_t> pointer_to_os(const PointerMapping& m, double x, double y) {
    if (auto os = os_virtual_screen(m)) {
        double w = std::max<std::uint32_t>(m.width, 1);
        double h = std::max<std::uint32_t>(m.height, 1);
        x = os->x + scale_axis(x, w, os->width);
        y = os->y + scale_axis(y, h, os->height);
    }
    return {round_to_i32(x), round_to_i32(y)};
}

std::optional<std::pair<double, double>> cursor_position(win::DesktopInput& desktop, const PointerMapping& m) {
    auto p = desktop.get_cursor_pos();
    if (!p) return std::nullopt;
    return os_point_to_pixels(m, p->x, p->y);
}

win::MouseInput absolute_move_input(const PointerMapping& m, double x, double y) {
    // Sizes below 2 count as 1, so that a desktop reported as empty still maps without dividing by 0.
    std::int32_t vw = m.os.width < 2 ? 1 : m.os.width;
    std::int32_t vh = m.os.height < 2 ? 1 : m.os.height;
    auto [px, py] = pointer_to_os(m, x, y);
    win::MouseInput in;
    in.dx = absolute_axis(px, m.os.x, vw);
    in.dy = absolute_axis(py, m.os.y, vh);
    in.flags = kAbsoluteMoveFlags;
    in.extra_info = kSelfInjectionMarker;
    return in;
}

Result<win::KeyboardInput> key_input(Key key, bool release) {
    win::KeyboardInput in;
    in.extra_info = kSelfInjectionMarker;
    if (key.name == KeyName::Pause) {
        // By virtual key: as a bare scan code 0x45 it reaches the other side's hooks as Num Lock.
        in.vk = kVkPause;
        in.scan = kScanPause;
    } else if (auto sc = key_scan_code(key)) {
        in.scan = sc->scan;
        in.flags = win::kKeyEventScanCode | (sc->extended ? win::kKeyEventExtendedKey : 0);
    } else if (key.is_unknown() && key.code <= 0xFFFF) {
        in.vk = static_cast<std::uint16_t>(key.code);
    } else {
        return fail("unsupported Windows key");
    }
    if (release) in.flags |= win::kKeyEventKeyUp;
    return in;
}

Result<win::MouseInput> mouse_button_input(MouseButton button, bool press) {
    win::MouseInput in;
    in.extra_info = kSelfInjectionMarker;
    switch (button.name) {
        case ButtonName::Left: in.flags = press ? win::kMouseEventLeftDown : win::kMouseEventLeftUp; break;
        case ButtonName::Right: in.flags = press ? win::kMouseEventRightDown : win::kMouseEventRightUp; break;
        case ButtonName::Middle: in.flags = press ? win::kMouseEventMiddleDown : win::kMouseEventMiddleUp; break;
        case ButtonName::Unknown:
            if (button.number != kExtraButton1 && button.number != kExtraButton2)
                return fail("unsupported Windows mouse button");
            in.flags = press ? win::kMouseEventXDown : win::kMouseEventXUp;
            in.mouse_data = button.number == kExtraButton1 ? win::kXButton1 : win::kXButton2;
            break;
    }
    return in;
}

Status send_key_input(win::DesktopInput& desktop, Key key, bool release) {
    auto in = key_input(key, release);
    if (!in) return std::unexpected(in.error());
    return send_one(desktop, *in, "SendInput failed");
}

Status send_mouse_button(win::DesktopInput& desktop, MouseButton button, bool press) {
    auto in = mouse_button_input(button, press);
    if (!in) return std::unexpected(in.error());
    return send_mouse_input(desktop, 0, 0, in->flags, static_cast<std::int32_t>(in->mouse_data));
}

Status send_mouse_input(win::DesktopInput& desktop, std::int32_t dx, std::int32_t dy, std::uint32_t flags, std::int32_t data) {
    win::MouseInput in;
    in.dx = dx;
    in.dy = dy;
    in.mouse_data = static_cast<std::uint32_t>(data);
    in.flags = flags;
    in.extra_info = kSelfInjectionMarker;
    return send_one(desktop, in, "SendInput mouse failed");
}

Status send_wheel_input(win::DesktopInput& desktop, std::uint32_t flags, std::int32_t data) {
    win::MouseInput in;
    in.mouse_data = static_cast<std::uint32_t>(data);
    in.flags = flags;
    return send_one(desktop, in, "Could not simulate event");
}

Status move_cursor_absolute(win::DesktopInput& desktop, const PointerMapping& m, double x, double y) {
    return send_one(desktop, absolute_move_input(m, x, y), "SendInput mouse failed");
}

}  // namespace korvane::input
