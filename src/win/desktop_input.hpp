#pragma once
// Seam: the desktop's input as the input capture and the injection reach it: the cursor (GetCursorPos,
// ShowCursor), injection (SendInput), low-level keyboard and mouse hooks (SetWindowsHookExW,
// CallNextHookEx, UnhookWindowsHookEx), raw input (RegisterRawInputDevices, GetRawInputData) and the
// pointer settings (SystemParametersInfoW with SPI_GETMOUSESPEED and SPI_GETMOUSE). One object per
// machine, given at construction to the code that uses it; the simulated desktop implements it
// (src/sim/desktop/).
//
// Hook procedures and raw input arrive through the message pumps of WindowSystem, on the thread that
// installed the hook or owns the registered window, as Windows delivers them.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <variant>

#include "win/input_records.hpp"
#include "win/window_system.hpp"

namespace korvane::win {

// KBDLLHOOKSTRUCT.
struct KeyboardHookRecord {
    std::uint32_t vk_code = 0;
    std::uint32_t scan_code = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uint64_t extra_info = 0;
    friend bool operator==(const KeyboardHookRecord&, const KeyboardHookRecord&) = default;
};

// MSLLHOOKSTRUCT.
struct MouseHookRecord {
    Point pt;
    std::uint32_t mouse_data = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uint64_t extra_info = 0;
    friend bool operator==(const MouseHookRecord&, const MouseHookRecord&) = default;
};

inline constexpr std::uint32_t kLlkhfExtended = 0x01;
inline constexpr std::uint32_t kLlkhfInjected = 0x10;
inline constexpr std::uint32_t kLlkhfAltDown = 0x20;
inline constexpr std::uint32_t kLlkhfUp = 0x80;
inline constexpr std::uint32_t kLlmhfInjected = 0x01;

// The procedure of a WH_KEYBOARD_LL or WH_MOUSE_LL hook: (code, message, record); non-zero swallows
// the event.
using KeyboardHookProc = std::function<LResult(int code, WParam message, const KeyboardHookRecord&)>;
using MouseHookProc = std::function<LResult(int code, WParam message, const MouseHookRecord&)>;
// The kind of hook (WH_KEYBOARD_LL 13 or WH_MOUSE_LL 14) follows from the procedure.
using LowLevelHookProc = std::variant<KeyboardHookProc, MouseHookProc>;
using HookRecord = std::variant<KeyboardHookRecord, MouseHookRecord>;

// HHOOK; 0 is none.
struct HookHandle {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const HookHandle&, const HookHandle&) = default;
};

// RAWINPUTDEVICE.
struct RawInputDevice {
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
    std::uint32_t flags = 0;
    WindowHandle target;
};
inline constexpr std::uint16_t kHidUsagePageGeneric = 0x01;
inline constexpr std::uint16_t kHidUsageMouse = 0x02;
inline constexpr std::uint16_t kHidUsageKeyboard = 0x06;
inline constexpr std::uint32_t kRidevRemove = 0x00000001;
inline constexpr std::uint32_t kRidevInputSink = 0x00000100;

// RAWMOUSE.
struct RawMouse {
    std::uint16_t flags = 0;  // usFlags
    std::uint16_t button_flags = 0;
    std::uint16_t button_data = 0;
    std::int32_t last_x = 0;
    std::int32_t last_y = 0;
    std::uint32_t extra_information = 0;
    friend bool operator==(const RawMouse&, const RawMouse&) = default;
};
inline constexpr std::uint16_t kMouseMoveAbsolute = 0x01;
inline constexpr std::uint16_t kMouseVirtualDesktop = 0x02;
inline constexpr std::uint16_t kRiLeftButtonDown = 0x0001;
inline constexpr std::uint16_t kRiLeftButtonUp = 0x0002;
inline constexpr std::uint16_t kRiRightButtonDown = 0x0004;
inline constexpr std::uint16_t kRiRightButtonUp = 0x0008;
inline constexpr std::uint16_t kRiMiddleButtonDown = 0x0010;
inline constexpr std::uint16_t kRiMiddleButtonUp = 0x0020;
inline constexpr std::uint16_t kRiButton4Down = 0x0040;
inline constexpr std::uint16_t kRiButton4Up = 0x0080;
inline constexpr std::uint16_t kRiButton5Down = 0x0100;
inline constexpr std::uint16_t kRiButton5Up = 0x0200;
inline constexpr std::uint16_t kRiMouseWheel = 0x0400;
inline constexpr std::uint16_t kRiMouseHWheel = 0x0800;

// RAWKEYBOARD.
struct RawKeyboard {
    std::uint16_t make_code = 0;
    std::uint16_t flags = 0;
    std::uint16_t vkey = 0;
    std::uint32_t message = 0;
    std::uint32_t extra_information = 0;
    friend bool operator==(const RawKeyboard&, const RawKeyboard&) = default;
};
inline constexpr std::uint16_t kRiKeyBreak = 0x01;
inline constexpr std::uint16_t kRiKeyE0 = 0x02;
inline constexpr std::uint16_t kRiKeyE1 = 0x04;

// RAWINPUT with its header's type (RIM_TYPEMOUSE 0, RIM_TYPEKEYBOARD 1).
using RawInput = std::variant<RawMouse, RawKeyboard>;
inline constexpr std::uint32_t kRimTypeMouse = 0;
inline constexpr std::uint32_t kRimTypeKeyboard = 1;

// SPI_GETMOUSE: the two acceleration thresholds and the acceleration level.
struct MouseThresholds {
    int threshold1 = 0;
    int threshold2 = 0;
    int acceleration = 0;
    friend bool operator==(const MouseThresholds&, const MouseThresholds&) = default;
};

class DesktopInput {
public:
    virtual ~DesktopInput() = default;

    // GetCursorPos, in OS coordinates.
    virtual WinResult<Point> get_cursor_pos() = 0;
    // ShowCursor: the display counter after the call (the cursor shows while it is 0 or above).
    virtual int show_cursor(bool show) = 0;
    // SendInput: how many inputs were queued. Returns once they are queued, before hooks see them.
    virtual unsigned send_input(std::span<const Input> inputs) = 0;

    // SetWindowsHookExW for a low-level hook of the calling thread's pump (thread id 0: every
    // desktop thread's input).
    virtual WinResult<HookHandle> set_windows_hook_ex(LowLevelHookProc proc, ModuleHandle module, ThreadId thread) = 0;
    virtual LResult call_next_hook_ex(HookHandle hook, int code, WParam message, const HookRecord& record) = 0;
    virtual bool unhook_windows_hook_ex(HookHandle hook) = 0;

    virtual WinResult<void> register_raw_input_devices(std::span<const RawInputDevice> devices) = 0;
    // GetRawInputData with RID_INPUT for the handle that WM_INPUT carries in its lParam (both the size
    // query and the read).
    virtual WinResult<RawInput> get_raw_input_data(LParam raw_input) = 0;

    // SystemParametersInfoW with SPI_GETMOUSESPEED (1..20) and with SPI_GETMOUSE.
    virtual WinResult<int> mouse_speed() = 0;
    virtual WinResult<MouseThresholds> mouse_thresholds() = 0;
};

}  // namespace korvane::win
