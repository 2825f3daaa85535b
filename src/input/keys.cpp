#include "input/keys.hpp"

#include <fmt/format.h>

namespace korvane::input {

namespace {

// How a row's scan code matches the extended flag.
enum class Flag : std::uint8_t {
    Both,   // either way
    Ext,    // only with the flag set
    Plain,  // only with the flag clear
    None,   // never by scan code (Pause: decided with the virtual key)
};

struct Row {
    KeyName key;
    const char* log_name;
    std::uint8_t usage;
    std::uint8_t scan;
    Flag flag;
    std::uint8_t vk;  // 0: no virtual-key fallback
};

// Ordered by HID usage, one row per named key.
constexpr Row kRows[] = {
    {KeyName::A, "KeyA", 0x04, 0x1E, Flag::Both, 0x41},
    {KeyName::B, "KeyB", 0x05, 0x30, Flag::Both, 0x42},
    {KeyName::C, "KeyC", 0x06, 0x2E, Flag::Both, 0x43},
    {KeyName::D, "KeyD", 0x07, 0x20, Flag::Both, 0x44},
    {KeyName::E, "KeyE", 0x08, 0x12, Flag::Both, 0x45},
    {KeyName::F, "KeyF", 0x09, 0x21, Flag::Both, 0x46},
    {KeyName::G, "KeyG", 0x0A, 0x22, Flag::Both, 0x47},
    {KeyName::H, "KeyH", 0x0B, 0x23, Flag::Both, 0x48},
    {KeyName::I, "KeyI", 0x0C, 0x17, Flag::Both, 0x49},
    {KeyName::J, "KeyJ", 0x0D, 0x24, Flag::Both, 0x4A},
    {KeyName::K, "KeyK", 0x0E, 0x25, Flag::Both, 0x4B},
    {KeyName::L, "KeyL", 0x0F, 0x26, Flag::Both, 0x4C},
    {KeyName::M, "KeyM", 0x10, 0x32, Flag::Both, 0x4D},
    {KeyName::N, "KeyN", 0x11, 0x31, Flag::Both, 0x4E},
    {KeyName::O, "KeyO", 0x12, 0x18, Flag::Both, 0x4F},
    {KeyName::P, "KeyP", 0x13, 0x19, Flag::Both, 0x50},
    {KeyName::Q, "KeyQ", 0x14, 0x10, Flag::Both, 0x51},
    {KeyName::R, "KeyR", 0x15, 0x13, Flag::Both, 0x52},
    {KeyName::S, "KeyS", 0x16, 0x1F, Flag::Both, 0x53},
    {KeyName::T, "KeyT", 0x17, 0x14, Flag::Both, 0x54},
    {KeyName::U, "KeyU", 0x18, 0x16, Flag::Both, 0x55},
    {KeyName::V, "KeyV", 0x19, 0x2F, Flag::Both, 0x56},
    {KeyName::W, "KeyW", 0x1A, 0x11, Flag::Both, 0x57},
    {KeyName::X, "KeyX", 0x1B, 0x2D, Flag::Both, 0x58},
    {KeyName::Y, "KeyY", 0x1C, 0x15, Flag::Both, 0x59},
    {KeyName::Z, "KeyZ", 0x1D, 0x2C, Flag::Both, 0x5A},
    {KeyName::Num1, "Num1", 0x1E, 0x02, Flag::Both, 0x31},
    {KeyName::Num2, "Num2", 0x1F, 0x03, Flag::Both, 0x32},
    {KeyName::Num3, "Num3", 0x20, 0x04, Flag::Both, 0x33},
    {KeyName::Num4, "Num4", 0x21, 0x05, Flag::Both, 0x34},
    {KeyName::Num5, "Num5", 0x22, 0x06, Flag::Both, 0x35},
    {KeyName::Num6, "Num6", 0x23, 0x07, Flag::Both, 0x36},
    {KeyName::Num7, "Num7", 0x24, 0x08, Flag::Both, 0x37},
    {KeyName::Num8, "Num8", 0x25, 0x09, Flag::Both, 0x38},
    {KeyName::Num9, "Num9", 0x26, 0x0A, Flag::Both, 0x39},
    {KeyName::Num0, "Num0", 0x27, 0x0B, Flag::Both, 0x30},
    {KeyName::Return, "Return", 0x28, 0x1C, Flag::Plain, 0x0D},
    {KeyName::Escape, "Escape", 0x29, 0x01, Flag::Both, 0x1B},
    {KeyName::Backspace, "Backspace", 0x2A, 0x0E, Flag::Both, 0x08},
    {KeyName::Tab, "Tab", 0x2B, 0x0F, Flag::Both, 0x09},
    {KeyName::Space, "Space", 0x2C, 0x39, Flag::Both, 0x20},
    {KeyName::Minus, "Minus", 0x2D, 0x0C, Flag::Both, 0xBD},
    {KeyName::Equal, "Equal", 0x2E, 0x0D, Flag::Both, 0xBB},
    {KeyName::LeftBracket, "LeftBracket", 0x2F, 0x1A, Flag::Both, 0xDB},
    {KeyName::RightBracket, "RightBracket", 0x30, 0x1B, Flag::Both, 0xDD},
    {KeyName::BackSlash, "BackSlash", 0x31, 0x2B, Flag::Both, 0xDC},
    {KeyName::SemiColon, "SemiColon", 0x33, 0x27, Flag::Both, 0xBA},
    {KeyName::Quote, "Quote", 0x34, 0x28, Flag::Both, 0xDE},
    {KeyName::BackQuote, "BackQuote", 0x35, 0x29, Flag::Both, 0xC0},
    {KeyName::Comma, "Comma", 0x36, 0x33, Flag::Both, 0xBC},
    {KeyName::Dot, "Dot", 0x37, 0x34, Flag::Both, 0xBE},
    {KeyName::Slash, "Slash", 0x38, 0x35, Flag::Plain, 0xBF},
    {KeyName::CapsLock, "CapsLock", 0x39, 0x3A, Flag::Both, 0x14},
    {KeyName::F1, "F1", 0x3A, 0x3B, Flag::Both, 0x70},
    {KeyName::F2, "F2", 0x3B, 0x3C, Flag::Both, 0x71},
    {KeyName::F3, "F3", 0x3C, 0x3D, Flag::Both, 0x72},
    {KeyName::F4, "F4", 0x3D, 0x3E, Flag::Both, 0x73},
    {KeyName::F5, "F5", 0x3E, 0x3F, Flag::Both, 0x74},
    {KeyName::F6, "F6", 0x3F, 0x40, Flag::Both, 0x75},
    {KeyName::F7, "F7", 0x40, 0x41, Flag::Both, 0x76},
    {KeyName::F8, "F8", 0x41, 0x42, Flag::Both, 0x77},
    {KeyName::F9, "F9", 0x42, 0x43, Flag::Both, 0x78},
    {KeyName::F10, "F10", 0x43, 0x44, Flag::Both, 0x79},
    {KeyName::F11, "F11", 0x44, 0x57, Flag::Both, 0x7A},
    {KeyName::F12, "F12", 0x45, 0x58, Flag::Both, 0x7B},
    {KeyName::PrintScreen, "PrintScreen", 0x46, 0x37, Flag::Ext, 0x2C},
    {KeyName::ScrollLock, "ScrollLock", 0x47, 0x46, Flag::Both, 0x91},
    {KeyName::Pause, "Pause", 0x48, 0x45, Flag::None, 0x13},
    {KeyName::Insert, "Insert", 0x49, 0x52, Flag::Ext, 0x2D},
    {KeyName::Home, "Home", 0x4A, 0x47, Flag::Ext, 0x24},
    {KeyName::PageUp, "PageUp", 0x4B, 0x49, Flag::Ext, 0x21},
    {KeyName::Delete, "Delete", 0x4C, 0x53, Flag::Ext, 0x2E},
    {KeyName::End, "End", 0x4D, 0x4F, Flag::Ext, 0x23},
    {KeyName::PageDown, "PageDown", 0x4E, 0x51, Flag::Ext, 0x22},
    {KeyName::RightArrow, "RightArrow", 0x4F, 0x4D, Flag::Ext, 0x27},
    {KeyName::LeftArrow, "LeftArrow", 0x50, 0x4B, Flag::Ext, 0x25},
    {KeyName::DownArrow, "DownArrow", 0x51, 0x50, Flag::Ext, 0x28},
    {KeyName::UpArrow, "UpArrow", 0x52, 0x48, Flag::Ext, 0x26},
    {KeyName::NumLock, "NumLock", 0x53, 0x45, Flag::Both, 0x90},
    {KeyName::KpDivide, "KpDivide", 0x54, 0x35, Flag::Ext, 0x6F},
    {KeyName::KpMultiply, "KpMultiply", 0x55, 0x37, Flag::Plain, 0x6A},
    {KeyName::KpMinus, "KpMinus", 0x56, 0x4A, Flag::Both, 0x6D},
    {KeyName::KpPlus, "KpPlus", 0x57, 0x4E, Flag::Both, 0x6B},
    {KeyName::KpReturn, "KpReturn", 0x58, 0x1C, Flag::Ext, 0},
    {KeyName::Kp1, "Kp1", 0x59, 0x4F, Flag::Plain, 0x61},
    {KeyName::Kp2, "Kp2", 0x5A, 0x50, Flag::Plain, 0x62},
    {KeyName::Kp3, "Kp3", 0x5B, 0x51, Flag::Plain, 0x63},
    {KeyName::Kp4, "Kp4", 0x5C, 0x4B, Flag::Plain, 0x64},
    {KeyName::Kp5, "Kp5", 0x5D, 0x4C, Flag::Plain, 0x65},
    {KeyName::Kp6, "Kp6", 0x5E, 0x4D, Flag::Plain, 0x66},
    {KeyName::Kp7, "Kp7", 0x5F, 0x47, Flag::Plain, 0x67},
    {KeyName::Kp8, "Kp8", 0x60, 0x48, Flag::Plain, 0x68},
    {KeyName::Kp9, "Kp9", 0x61, 0x49, Flag::Plain, 0x69},
    {KeyName::Kp0, "Kp0", 0x62, 0x52, Flag::Plain, 0x60},
    {KeyName::KpDelete, "KpDelete", 0x63, 0x53, Flag::Plain, 0x6E},
    {KeyName::IntlBackslash, "IntlBackslash", 0x64, 0x56, Flag::Both, 0xE2},
    {KeyName::ControlLeft, "ControlLeft", 0xE0, 0x1D, Flag::Plain, 0xA2},
    {KeyName::ShiftLeft, "ShiftLeft", 0xE1, 0x2A, Flag::Both, 0xA0},
    {KeyName::Alt, "Alt", 0xE2, 0x38, Flag::Plain, 0xA4},
    {KeyName::MetaLeft, "MetaLeft", 0xE3, 0x5B, Flag::Ext, 0x5B},
    {KeyName::ControlRight, "ControlRight", 0xE4, 0x1D, Flag::Ext, 0xA3},
    {KeyName::ShiftRight, "ShiftRight", 0xE5, 0x36, Flag::Both, 0xA1},
    {KeyName::AltGr, "AltGr", 0xE6, 0x38, Flag::Ext, 0xA5},
    {KeyName::MetaRight, "MetaRight", 0xE7, 0x5C, Flag::Ext, 0},
};

static_assert(std::size(kRows) == kNamedKeyCount);

constexpr bool rows_in_key_order() {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<std::size_t>(kRows[i].key) != i) return false;
    return true;
}
static_assert(rows_in_key_order(), "kRows must list the named keys in KeyName order");

constexpr const Row* row_of(Key key) {
    auto i = static_cast<std::size_t>(key.name);
    return i < std::size(kRows) ? &kRows[i] : nullptr;
}

constexpr std::uint8_t kMaxTableScan = 0x5C;

// [scan][flag set] -> key; 0x45 (Num Lock or Pause) is decided in key_from_vk.
struct ScanTable {
    std::optional<KeyName> at[kMaxTableScan + 1][2];
};

constexpr ScanTable make_scan_table() {
    ScanTable t{};
    for (const Row& r : kRows) {
        if (r.flag == Flag::None) continue;
        if (r.flag != Flag::Ext) t.at[r.scan][0] = r.key;
        if (r.flag != Flag::Plain) t.at[r.scan][1] = r.key;
    }
    return t;
}
constexpr ScanTable kScanTable = make_scan_table();

constexpr std::array<std::optional<KeyName>, 256> make_vk_table() {
    std::array<std::optional<KeyName>, 256> t{};
    for (const Row& r : kRows)
        if (r.vk != 0) t[r.vk] = r.key;
    return t;
}
constexpr auto kVkTable = make_vk_table();

constexpr std::array<std::optional<KeyName>, 228> make_hid_table() {
    std::array<std::optional<KeyName>, 228> t{};
    for (const Row& r : kRows) t[r.usage - 4] = r.key;
    return t;
}

constexpr std::uint32_t kVkPause = 0x13;
constexpr std::uint32_t kScanNumLockPause = 0x45;

}  // namespace

const std::array<std::optional<KeyName>, 228> HID_USAGE_TO_KEY = make_hid_table();

std::string key_log_name(Key key) {
    if (key.name == KeyName::Function) return "Function";
    if (const Row* r = row_of(key)) return r->log_name;
    return fmt::format("Unknown({})", key.code);
}

std::optional<ScanCode> key_scan_code(Key key) {
    const Row* r = row_of(key);
    if (!r) return std::nullopt;
    return ScanCode{r->scan, r->flag == Flag::Ext};
}

Key key_from_vk(std::uint32_t vk, std::uint32_t scan, bool extended) {
    if (scan == kScanNumLockPause)
        return Key::named(!extended && vk == kVkPause ? KeyName::Pause : KeyName::NumLock);
    if (scan >= 1 && scan <= kMaxTableScan) {
        if (auto k = kScanTable.at[scan][extended ? 1 : 0]) return Key::named(*k);
    }
    if (vk < kVkTable.size()) {
        if (auto k = kVkTable[vk]) return Key::named(*k);
    }
    return Key::unknown(vk);
}

std::optional<std::uint32_t> key_to_hid_usage(Key key) {
    if (const Row* r = row_of(key)) return r->usage;
    return std::nullopt;
}

std::optional<Key> hid_usage_to_key(std::uint32_t code) {
    if (code < 4 || code > 0xE7) return std::nullopt;
    if (auto k = HID_USAGE_TO_KEY[code - 4]) return Key::named(*k);
    return std::nullopt;
}

std::optional<Key> first_mapped_key(std::span<const std::uint32_t> codes) {
    for (auto c : codes)
        if (auto k = hid_usage_to_key(c)) return k;
    return std::nullopt;
}

std::uint8_t button_code(MouseButton button) {
    switch (button.name) {
        case ButtonName::Left: return 0;
        case ButtonName::Right: return 1;
        case ButtonName::Middle: return 2;
        case ButtonName::Unknown: break;
    }
    return button.number;
}

MouseButton button_from_code(std::uint8_t code) {
    switch (code) {
        case 0: return MouseButton::left();
        case 1: return MouseButton::right();
        case 2: return MouseButton::middle();
        default: return MouseButton::unknown(code);
    }
}

}  // namespace korvane::input
