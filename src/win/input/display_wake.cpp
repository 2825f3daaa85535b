#include "win/input/display_wake.hpp"

#include "logging.hpp"

namespace korvane::input {

namespace {

constexpr std::string_view kInputLogTarget = "korvane::input";

}  // namespace

std::string_view display_power_state_name(DisplayPowerState state) {
    switch (state) {
        case DisplayPowerState::On: return "on";
        case DisplayPowerState::Off: return "off";
        case DisplayPowerState::Unknown: break;
    }
    return "unknown";
}

DisplayPowerHandle::~DisplayPowerHandle() {
    if (handle_) (void)power_.close_handle(handle_);
}

void DisplayPowerHandle::open() {
    // Access 0: the power query needs no right on the device.
    auto handle = power_.create_file(win::kDisplayDevicePath, 0, win::kFileShareRead | win::kFileShareWrite,
                                     win::kOpenExisting);
    if (!handle) {
        logging::warn(kInputLogTarget, "[input:wake] Windows display power state handle unavailable: {}",
                      handle.error().code);
        return;
    }
    handle_ = *handle;
}

DisplayPowerState DisplayPowerHandle::display_power_state() {
    std::call_once(opened_, [this] { open(); });
    if (!handle_) return DisplayPowerState::Unknown;
    auto on = power_.get_device_power_state(handle_);
    if (!on) return DisplayPowerState::Unknown;
    return *on ? DisplayPowerState::On : DisplayPowerState::Off;
}

void display_wake_prewarm(DisplayPowerHandle& display, const Clock& clock) {
    const auto started = clock.now();
    (void)display.display_power_state();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
    logging::info(kInputLogTarget, "[input:wake] Windows display wake prewarm took {}ms", took.count());
}

}  // namespace korvane::input
