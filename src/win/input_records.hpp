#pragma once
// The records of injected input as SendInput takes them (one keyboard or mouse input each), in this
// project's own types. The flag constants carry their own names so that they never meet the
// platform's macros in the layer that will include both.
#include <cstdint>
#include <variant>

namespace korvane::win {

// KEYBDINPUT.
struct KeyboardInput {
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uint64_t extra_info = 0;
    friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};

// MOUSEINPUT.
struct MouseInput {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint32_t mouse_data = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uint64_t extra_info = 0;
    friend bool operator==(const MouseInput&, const MouseInput&) = default;
};

using Input = std::variant<MouseInput, KeyboardInput>;

// KEYBDINPUT.dwFlags
inline constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyEventUnicode = 0x0004;
inline constexpr std::uint32_t kKeyEventScanCode = 0x0008;

// MOUSEINPUT.dwFlags
inline constexpr std::uint32_t kMouseEventMove = 0x0001;
inline constexpr std::uint32_t kMouseEventLeftDown = 0x0002;
inline constexpr std::uint32_t kMouseEventLeftUp = 0x0004;
inline constexpr std::uint32_t kMouseEventRightDown = 0x0008;
inline constexpr std::uint32_t kMouseEventRightUp = 0x0010;
inline constexpr std::uint32_t kMouseEventMiddleDown = 0x0020;
inline constexpr std::uint32_t kMouseEventMiddleUp = 0x0040;
inline constexpr std::uint32_t kMouseEventXDown = 0x0080;
inline constexpr std::uint32_t kMouseEventXUp = 0x0100;
inline constexpr std::uint32_t kMouseEventWheel = 0x0800;
inline constexpr std::uint32_t kMouseEventHWheel = 0x1000;
inline constexpr std::uint32_t kMouseEventVirtualDesk = 0x4000;
inline constexpr std::uint32_t kMouseEventAbsolute = 0x8000;

// MOUSEINPUT.mouseData of an X button event.
inline constexpr std::uint32_t kXButton1 = 0x0001;
inline constexpr std::uint32_t kXButton2 = 0x0002;

// One wheel notch.
inline constexpr std::int32_t kWheelDelta = 120;

}  // namespace korvane::win
