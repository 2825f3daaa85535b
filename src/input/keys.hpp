#pragma once
// The values that carry local keyboard and mouse input from capture to the router, and the
// translations between Windows key codes, the program's key set and the USB HID usages (page 0x07)
// that travel in KeyPress and KeyRelease. Pure functions, no state.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <fmt/format.h>

namespace korvane::input {

// The 104 named keys in the order of their HID usages, then the laptop Fn key (no usage), then the
// escape value for everything else.
enum class KeyName : std::uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Num0,
    Return, Escape, Backspace, Tab, Space, Minus, Equal, LeftBracket, RightBracket, BackSlash,
    SemiColon, Quote, BackQuote, Comma, Dot, Slash, CapsLock,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    PrintScreen, ScrollLock, Pause, Insert, Home, PageUp, Delete, End, PageDown,
    RightArrow, LeftArrow, DownArrow, UpArrow, NumLock,
    KpDivide, KpMultiply, KpMinus, KpPlus, KpReturn,
    Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9, Kp0, KpDelete, IntlBackslash,
    ControlLeft, ShiftLeft, Alt, MetaLeft, ControlRight, ShiftRight, AltGr, MetaRight,
    Function,
    Unknown,
};

inline constexpr std::size_t kNamedKeyCount = 104;

// A named key, Fn, or Unknown with a 32-bit code (the Windows translation puts the virtual key there).
struct Key {
    KeyName name = KeyName::Unknown;
    std::uint32_t code = 0;  // meaningful for Unknown only

    static constexpr Key named(KeyName n) { return Key{n, 0}; }
    static constexpr Key unknown(std::uint32_t c) { return Key{KeyName::Unknown, c}; }
    constexpr bool is_unknown() const { return name == KeyName::Unknown; }
    friend constexpr bool operator==(const Key& a, const Key& b) {
        return a.name == b.name && (a.name != KeyName::Unknown || a.code == b.code);
    }
};

// The key as log lines print it: one word per named key, "Unknown(code)" otherwise.
std::string key_log_name(Key key);

// Set 1 make code and extended flag of a named key, as the key table lists them (the extended flag is
// set for exactly the keys whose code Windows reports with the E0 prefix). None for Fn and Unknown.
struct ScanCode {
    std::uint16_t scan = 0;
    bool extended = false;
};
std::optional<ScanCode> key_scan_code(Key key);

// Windows key codes to a key: by scan code (1..92) with the extended flag first, then by virtual key.
// Total: Unknown(vk) when nothing matches.
Key key_from_vk(std::uint32_t vk, std::uint32_t scan, bool extended);

std::optional<std::uint32_t> key_to_hid_usage(Key key);
std::optional<Key> hid_usage_to_key(std::uint32_t code);
// The key of the first code that maps; none when none does.
std::optional<Key> first_mapped_key(std::span<const std::uint32_t> codes);

// Indexed by usage - 4 (usages 0x04..0xE7): the named key, or none.
extern const std::array<std::optional<KeyName>, 228> HID_USAGE_TO_KEY;

enum class ButtonName : std::uint8_t { Left, Right, Middle, Unknown };

struct MouseButton {
    ButtonName name = ButtonName::Left;
    std::uint8_t number = 0;  // meaningful for Unknown only

    static constexpr MouseButton left() { return {ButtonName::Left, 0}; }
    static constexpr MouseButton right() { return {ButtonName::Right, 0}; }
    static constexpr MouseButton middle() { return {ButtonName::Middle, 0}; }
    static constexpr MouseButton unknown(std::uint8_t n) { return {ButtonName::Unknown, n}; }
    friend constexpr bool operator==(const MouseButton& a, const MouseButton& b) {
        return a.name == b.name && (a.name != ButtonName::Unknown || a.number == b.number);
    }
};

// The one-byte code of the router and of MousePress/MouseRelease: Left 0, Right 1, Middle 2, Unknown n.
std::uint8_t button_code(MouseButton button);
// A received byte: below 3 Left, Right or Middle, any other byte Unknown with it.
MouseButton button_from_code(std::uint8_t code);

// Extra buttons travel as Unknown 4 (first) and Unknown 5 (second) on every path: raw input numbers
// them so, and the hook's own numbering (1 and 2) would collide with Right and Middle on the wire.
inline constexpr std::uint8_t kExtraButton1 = 4;
inline constexpr std::uint8_t kExtraButton2 = 5;

// ---- captured events ------------------------------------------------------------------------------

struct KeyPress {
    Key key;
};
struct KeyRelease {
    Key key;
};
struct ButtonPress {
    MouseButton button;
};
struct ButtonRelease {
    MouseButton button;
};
// Absolute pointer position in program pixels (physical pixels of the virtual desktop).
struct MouseMove {
    double x = 0;
    double y = 0;
};
// Whole notches (120 wheel units each).
struct Wheel {
    std::int64_t delta_x = 0;
    std::int64_t delta_y = 0;
};

using CapturedEvent = std::variant<KeyPress, KeyRelease, ButtonPress, ButtonRelease, MouseMove, Wheel>;

}  // namespace korvane::input

template <>
struct fmt::formatter<korvane::input::Key> : fmt::formatter<std::string> {
    auto format(const korvane::input::Key& k, format_context& ctx) const {
        return fmt::formatter<std::string>::format(korvane::input::key_log_name(k), ctx);
    }
};
