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

bool DisplayWake::wake_allowed(std::chrono::seconds interval) {
    std::lock_guard lock(mu_);
    const auto now = clock_.now();
    if (last_wake_ && std::chrono::floor<std::chrono::seconds>(now - *last_wake_) < interval) return false;
    last_wake_ = now;
    return true;
}

void DisplayWake::before_move() {
    const auto started = clock_.now();
    const auto state = display_->display_power_state();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - started);
    if (took >= kSlowPowerQuery)
        logging::info(kInputLogTarget, "[input:wake] Windows display power query took {}ms state={}", took.count(),
                      display_power_state_name(state));
    if (state == DisplayPowerState::On) return;
    if (!wake_allowed(state == DisplayPowerState::Off ? kWakeIntervalOff : kWakeIntervalUnknown)) return;
    (void)power_.set_thread_execution_state(win::kEsSystemRequired | win::kEsDisplayRequired);
    // lParam -1: power on.
    auto sent = windows_.send_message_timeout(win::kHwndBroadcast, win::kWmSysCommand, win::kScMonitorPower,
                                              win::LParam{-1}, win::kSmtoAbortIfHung, kWakeBroadcastTimeoutMs);
    if (sent && *sent != 0)
        logging::info(kInputLogTarget, "[input:wake] sent Windows native display wake request");
    else
        logging::warn(kInputLogTarget, "[input:wake] Windows native display wake request timed out or failed");
}

void display_wake_prewarm(DisplayPowerHandle& display, const Clock& clock) {
    const auto started = clock.now();
    (void)display.display_power_state();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
    logging::info(kInputLogTarget, "[input:wake] Windows display wake prewarm took {}ms", took.count());
}

}  // namespace korvane::input
