#include <array>

#include "sim/desktop/desktop.hpp"

namespace korvane::sim {

namespace {

constexpr std::array<std::string_view, 13> kCallNames = {
    "SendInput",          "GetCursorPos",     "SetWindowsHookExW", "UnhookWindowsHookEx",
    "RegisterRawInputDevices", "GetRawInputData", "SystemParametersInfoW", "GetModuleHandleW",
    "RegisterClassW",     "CreateWindowExW",  "GetMessageW",       "PostMessageW",
    "SendMessageTimeoutW",
};
static_assert(kCallNames.size() == static_cast<std::size_t>(DesktopCall::SendMessageTimeout) + 1);

}  // namespace

std::optional<DesktopCall> desktop_call(std::string_view name) {
    for (std::size_t i = 0; i < kCallNames.size(); ++i)
        if (kCallNames[i] == name) return static_cast<DesktopCall>(i);
    return std::nullopt;
}

std::span<const std::string_view> desktop_call_names() { return kCallNames; }

}  // namespace korvane::sim
