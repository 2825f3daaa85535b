#pragma once
// The display's power state as the input side sees it before it moves the pointer: the display
// device's handle, opened once on first use and kept (or known to be missing) for the life of the
// object, and the query on it. One object per machine, shared by the capture thread, which opens it
// early (display_wake_prewarm), and the injection worker, which asks before every injected move.
#include <mutex>
#include <string_view>

#include "util/time.hpp"
#include "win/display_power.hpp"

namespace korvane::input {

enum class DisplayPowerState : std::uint8_t { On, Off, Unknown };
// "on", "off", "unknown": the state in log lines.
std::string_view display_power_state_name(DisplayPowerState state);

// Safe to use from any thread.
class DisplayPowerHandle {
public:
    // `power` must outlive this object.
    explicit DisplayPowerHandle(win::DisplayPower& power) : power_(power) {}
    ~DisplayPowerHandle();
    DisplayPowerHandle(const DisplayPowerHandle&) = delete;
    DisplayPowerHandle& operator=(const DisplayPowerHandle&) = delete;

    // Unknown without a handle or when the query fails. The first call opens the handle; a failed
    // open is logged once and never retried.
    DisplayPowerState display_power_state();

private:
    void open();

    win::DisplayPower& power_;
    std::once_flag opened_;
    win::FileHandle handle_;  // written once, inside the call_once
};

// Opens the handle and asks for the state once, so that the first injected move does not pay for
// the open; logs how long that took.
void display_wake_prewarm(DisplayPowerHandle& display, const Clock& clock);

}  // namespace korvane::input
