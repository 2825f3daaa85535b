#pragma once
// The display's power state as the input side sees it before it moves the pointer: the display
// device's handle, opened once on first use and kept (or known to be missing) for the life of the
// object, and the query on it. One object per machine, shared by the capture thread, which opens it
// early (display_wake_prewarm), and the injection worker, which asks before every injected move.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "util/time.hpp"
#include "win/display_power.hpp"
#include "win/window_system.hpp"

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

// Waits between two wake requests: while the display is off, and while its state cannot be read.
inline constexpr std::chrono::seconds kWakeIntervalOff{2};
inline constexpr std::chrono::seconds kWakeIntervalUnknown{5};
// A power query this slow is logged, so that a slow driver shows up.
inline constexpr std::chrono::milliseconds kSlowPowerQuery{16};
// How long the monitor-power broadcast may wait for a window that does not answer.
inline constexpr std::uint32_t kWakeBroadcastTimeoutMs = 100;

// Wakes a sleeping display before the pointer moves: the display's state is asked before every
// injected move; while it is off (or unknown) the system and display are required awake and every
// window is told to power the monitor on, at most every 2 s (5 s). One per machine, like the
// display: the injection worker holds it, so its wake limit holds for the whole process.
class DisplayWake {
public:
    // `power` and `windows` must outlive this object.
    DisplayWake(std::shared_ptr<DisplayPowerHandle> display, win::DisplayPower& power, win::WindowSystem& windows,
                Clock clock)
        : display_(std::move(display)), power_(power), windows_(windows), clock_(clock) {}

    // Before an injected move; the move follows whatever happened here.
    void before_move();
    // True when no wake was granted yet or at least `interval` whole seconds have passed since the
    // last granted one; then records now.
    bool wake_allowed(std::chrono::seconds interval);

private:
    std::shared_ptr<DisplayPowerHandle> display_;
    win::DisplayPower& power_;
    win::WindowSystem& windows_;
    Clock clock_;
    std::mutex mu_;  // a leaf
    std::optional<Clock::steady_time> last_wake_;
};

}  // namespace korvane::input
