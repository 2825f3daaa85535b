// The simulated machine's keyboard: a US layout as Windows reports its keys (the virtual key of each
// make code, with Num Lock on), and the names by which tests and korvane-sim press them.
#include <algorithm>
#include <array>

#include "sim/desktop/state.hpp"

namespace korvane::sim {

namespace {

struct NamedKey {
    std::string_view name;
    PhysicalKey key;
};

constexpr NamedKey kKeys[] = {
    {"a", {0x41, 0x1E, false}}, {"b", {0x42, 0x30, false}}, {"c", {0x43, 0x2E, false}},
    {"d", {0x44, 0x20, false}}, {"e", {0x45, 0x12, false}}, {"f", {0x46, 0x21, false}},
    {"g", {0x47, 0x22, false}}, {"h", {0x48, 0x23, false}}, {"i", {0x49, 0x17, false}},
    {"j", {0x4A, 0x24, false}}, {"k", {0x4B, 0x25, false}}, {"l", {0x4C, 0x26, false}},
    {"m", {0x4D, 0x32, false}}, {"n", {0x4E, 0x31, false}}, {"o", {0x4F, 0x18, false}},
    {"p", {0x50, 0x19, false}}, {"q", {0x51, 0x10, false}}, {"r", {0x52, 0x13, false}},
    {"s", {0x53, 0x1F, false}}, {"t", {0x54, 0x14, false}}, {"u", {0x55, 0x16, false}},
    {"v", {0x56, 0x2F, false}}, {"w", {0x57, 0x11, false}}, {"x", {0x58, 0x2D, false}},
    {"y", {0x59, 0x15, false}}, {"z", {0x5A, 0x2C, false}},
    {"1", {0x31, 0x02, false}}, {"2", {0x32, 0x03, false}}, {"3", {0x33, 0x04, false}},
    {"4", {0x34, 0x05, false}}, {"5", {0x35, 0x06, false}}, {"6", {0x36, 0x07, false}},
    {"7", {0x37, 0x08, false}}, {"8", {0x38, 0x09, false}}, {"9", {0x39, 0x0A, false}},
    {"0", {0x30, 0x0B, false}},
    {"enter", {0x0D, 0x1C, false}}, {"escape", {0x1B, 0x01, false}}, {"backspace", {0x08, 0x0E, false}},
    {"tab", {0x09, 0x0F, false}}, {"space", {0x20, 0x39, false}}, {"minus", {0xBD, 0x0C, false}},
    {"equal", {0xBB, 0x0D, false}}, {"lbracket", {0xDB, 0x1A, false}}, {"rbracket", {0xDD, 0x1B, false}},
    {"backslash", {0xDC, 0x2B, false}}, {"semicolon", {0xBA, 0x27, false}}, {"quote", {0xDE, 0x28, false}},
    {"grave", {0xC0, 0x29, false}}, {"comma", {0xBC, 0x33, false}}, {"period", {0xBE, 0x34, false}},
    {"slash", {0xBF, 0x35, false}}, {"capslock", {0x14, 0x3A, false}},
    {"f1", {0x70, 0x3B, false}}, {"f2", {0x71, 0x3C, false}}, {"f3", {0x72, 0x3D, false}},
    {"f4", {0x73, 0x3E, false}}, {"f5", {0x74, 0x3F, false}}, {"f6", {0x75, 0x40, false}},
    {"f7", {0x76, 0x41, false}}, {"f8", {0x77, 0x42, false}}, {"f9", {0x78, 0x43, false}},
    {"f10", {0x79, 0x44, false}}, {"f11", {0x7A, 0x57, false}}, {"f12", {0x7B, 0x58, false}},
    {"printscreen", {0x2C, 0x37, true}}, {"scrolllock", {0x91, 0x46, false}},
    // Pause arrives with its own make code 0x45 and no E0 prefix; Num Lock shares the code with it.
    {"pause", {0x13, 0x45, false}}, {"numlock", {0x90, 0x45, true}},
    {"insert", {0x2D, 0x52, true}}, {"home", {0x24, 0x47, true}}, {"pageup", {0x21, 0x49, true}},
    {"delete", {0x2E, 0x53, true}}, {"end", {0x23, 0x4F, true}}, {"pagedown", {0x22, 0x51, true}},
    {"right", {0x27, 0x4D, true}}, {"left", {0x25, 0x4B, true}}, {"down", {0x28, 0x50, true}},
    {"up", {0x26, 0x48, true}},
    {"kp-divide", {0x6F, 0x35, true}}, {"kp-multiply", {0x6A, 0x37, false}}, {"kp-minus", {0x6D, 0x4A, false}},
    {"kp-plus", {0x6B, 0x4E, false}}, {"kp-enter", {0x0D, 0x1C, true}},
    {"kp1", {0x61, 0x4F, false}}, {"kp2", {0x62, 0x50, false}}, {"kp3", {0x63, 0x51, false}},
    {"kp4", {0x64, 0x4B, false}}, {"kp5", {0x65, 0x4C, false}}, {"kp6", {0x66, 0x4D, false}},
    {"kp7", {0x67, 0x47, false}}, {"kp8", {0x68, 0x48, false}}, {"kp9", {0x69, 0x49, false}},
    {"kp0", {0x60, 0x52, false}}, {"kp-decimal", {0x6E, 0x53, false}},
    {"intl-backslash", {0xE2, 0x56, false}},
    {"lctrl", {0xA2, 0x1D, false}}, {"lshift", {0xA0, 0x2A, false}}, {"lalt", {0xA4, 0x38, false}},
    {"lwin", {0x5B, 0x5B, true}}, {"rctrl", {0xA3, 0x1D, true}}, {"rshift", {0xA1, 0x36, false}},
    {"ralt", {0xA5, 0x38, true}}, {"rwin", {0x5C, 0x5C, true}},
    {"apps", {0x5D, 0x5D, true}}, {"volume-mute", {0xAD, 0x20, true}},
};

constexpr auto make_names() {
    std::array<std::string_view, std::size(kKeys)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kKeys[i].name;
    return names;
}
constexpr auto kNames = make_names();

constexpr std::string_view kButtonNames[] = {"left", "right", "middle", "x1", "x2"};

}  // namespace

std::optional<PhysicalKey> physical_key(std::string_view name) {
    for (const auto& k : kKeys)
        if (k.name == name) return k.key;
    return std::nullopt;
}

std::span<const std::string_view> physical_key_names() { return kNames; }

std::optional<PhysicalButton> physical_button(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kButtonNames); ++i)
        if (kButtonNames[i] == name) return static_cast<PhysicalButton>(i);
    return std::nullopt;
}

namespace desktop_detail {

std::uint16_t vk_for_scan(std::uint16_t scan, bool extended) {
    // Windows maps 0x45 to Num Lock with or without the prefix: Pause only comes from the keyboard
    // itself, with its own prefix sequence.
    if (scan == 0x45) return 0x90;
    const PhysicalKey* plain = nullptr;
    for (const auto& k : kKeys) {
        if (k.key.scan != scan || k.name == "pause") continue;
        if (k.key.extended == extended) return k.key.vk;
        if (!k.key.extended && !plain) plain = &k.key;
    }
    return plain ? plain->vk : 0;
}

}  // namespace desktop_detail

}  // namespace korvane::sim
