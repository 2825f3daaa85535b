// The simulated display device's power state.
#include <algorithm>
#include <array>

#include "sim/display/display.hpp"
#include "win/clipboard_api.hpp"
#include "win/registry.hpp"

namespace korvane::sim {

namespace {

constexpr std::array<std::string_view, 3> kPowerModeNames = {"on", "off", "failing"};
// What GetDevicePowerState gives for a device that cannot tell (ERROR_NOT_SUPPORTED).
constexpr std::uint32_t kErrorNotSupported = 50;

}  // namespace

std::optional<DisplayPowerMode> display_power_mode(std::string_view name) {
    for (std::size_t i = 0; i < kPowerModeNames.size(); ++i)
        if (kPowerModeNames[i] == name) return static_cast<DisplayPowerMode>(i);
    return std::nullopt;
}

std::string_view display_power_mode_name(DisplayPowerMode mode) {
    return kPowerModeNames[static_cast<std::size_t>(mode)];
}

win::WinResult<win::FileHandle> Display::create_file(std::string_view path, std::uint32_t, std::uint32_t,
                                                     std::uint32_t disposition) {
    std::lock_guard lock(power_mu_);
    if (power_.open_error != 0) return std::unexpected(win::WinError{power_.open_error});
    if (path != win::kDisplayDevicePath || disposition != win::kOpenExisting)
        return std::unexpected(win::WinError{static_cast<std::uint32_t>(win::kErrorFileNotFound)});
    ++power_.opens;
    const auto h = power_.next_handle++;
    power_.handles.push_back(h);
    return win::FileHandle{h};
}

win::WinResult<bool> Display::get_device_power_state(win::FileHandle device) {
    std::lock_guard lock(power_mu_);
    ++power_.queries;
    if (std::find(power_.handles.begin(), power_.handles.end(), device.value) == power_.handles.end())
        return std::unexpected(win::WinError{win::kErrorInvalidHandle});
    switch (power_.mode) {
        case DisplayPowerMode::On: return true;
        case DisplayPowerMode::Off: return false;
        case DisplayPowerMode::Failing: break;
    }
    return std::unexpected(win::WinError{kErrorNotSupported});
}

bool Display::close_handle(win::FileHandle handle) {
    std::lock_guard lock(power_mu_);
    return std::erase(power_.handles, handle.value) > 0;
}

void Display::set_display_power(DisplayPowerMode mode) {
    std::lock_guard lock(power_mu_);
    power_.mode = mode;
}

DisplayPowerMode Display::display_power() {
    std::lock_guard lock(power_mu_);
    return power_.mode;
}

void Display::fail_display_open(std::uint32_t error_code) {
    std::lock_guard lock(power_mu_);
    power_.open_error = error_code;
}

unsigned Display::display_opens() {
    std::lock_guard lock(power_mu_);
    return power_.opens;
}

unsigned Display::display_power_queries() {
    std::lock_guard lock(power_mu_);
    return power_.queries;
}

std::uint32_t Display::set_thread_execution_state(std::uint32_t flags) {
    constexpr std::uint32_t kEsContinuous = 0x80000000;
    std::lock_guard lock(power_mu_);
    const auto previous = power_.execution_states.empty() ? kEsContinuous : power_.execution_states.back();
    power_.execution_states.push_back(flags);
    return previous;
}

std::vector<std::uint32_t> Display::execution_state_requests() {
    std::lock_guard lock(power_mu_);
    return power_.execution_states;
}

std::size_t Display::open_display_handles() {
    std::lock_guard lock(power_mu_);
    return power_.handles.size();
}

}  // namespace korvane::sim
