#pragma once
// The three watchers of a capture thread: the input desktop monitor (the route returns to this machine
// when Windows switches the input desktop away, to an elevation prompt say), the cursor poll fallback
// (pointer motion from the cursor position while neither hook nor raw input reports any) and the hook
// watchdog (ends the core when the capture thread's window stops answering). Each cycle is a function
// of its own, so that tests run cycles without the intervals; CaptureWatchers runs them on their
// threads, which end with the capture thread that started them.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "input/capture.hpp"
#include "util/part.hpp"
#include "win/input/hooks.hpp"
#include "win/window_system.hpp"

namespace korvane::input {

struct DesktopUnseen {
    friend bool operator==(const DesktopUnseen&, const DesktopUnseen&) = default;
};
struct DesktopDefault {
    friend bool operator==(const DesktopDefault&, const DesktopDefault&) = default;
};
struct DesktopOther {
    std::string name;
    friend bool operator==(const DesktopOther&, const DesktopOther&) = default;
};
struct DesktopInaccessible {
    std::uint32_t error = 0;
    friend bool operator==(const DesktopInaccessible&, const DesktopInaccessible&) = default;
};
using DesktopState = std::variant<DesktopUnseen, DesktopDefault, DesktopOther, DesktopInaccessible>;

// One look at the input desktop: its name ("Default" in any letter case is the user's desktop), or
// the error that kept it from being opened or named.
DesktopState look_at_input_desktop(win::WindowSystem& windows);

// The poller's motion test: half a pixel or more on either axis.
bool cursor_moved(PointF last, PointF cur);

inline constexpr std::uint32_t kHookWatchdogExitCode = 18504;
inline constexpr std::uint32_t kHookWatchdogMaxMisses = 3;

class InputDesktopMonitor {
public:
    // One cycle after its sleep: nothing while capture is off, else a look and, on a change away
    // from the user's desktop, the route back to this machine with the held input cleared.
    void cycle(win::WindowSystem& windows, InputCapture& c);
    const DesktopState& previous() const { return previous_; }

private:
    DesktopState previous_ = DesktopUnseen{};
};

class CursorPoller {
public:
    CursorPoller(CaptureHooks& hooks, InputCapture& c);
    // One cycle after its sleep: routes the cursor's position when it moved by half a pixel or more
    // while the hooks and raw input were idle.
    void cycle();
    bool announced() const { return announced_; }

private:
    CaptureHooks& hooks_;
    InputCapture& c_;
    std::optional<PointF> last_;
    bool announced_ = false;
};

class HookWatchdog {
public:
    // One ping of the hook window; true once three in a row went unanswered.
    bool ping(win::WindowSystem& windows, win::WindowHandle window);
    std::uint32_t misses() const { return misses_; }

private:
    std::uint32_t misses_ = 0;
};

// Ends the process as the watchdog does: TerminateProcess with 18504, else at once.
void end_process_for_hook_watchdog(win::WindowSystem& windows);

// The watchers' threads for one run of the capture thread; the destructor stops and joins them.
class CaptureWatchers {
public:
    CaptureWatchers(win::WindowSystem& windows, CaptureHooks& hooks, InputCapture& c);
    // After the hook window exists.
    void start_watchdog(win::WindowHandle window);

private:
    win::WindowSystem& windows_;
    CaptureHooks& hooks_;
    InputCapture& c_;
    // Joined in reverse order of declaration: the watchdog first.
    std::optional<PartThread> monitor_;
    std::optional<PartThread> poller_;
    std::optional<PartThread> watchdog_;
};

}  // namespace korvane::input
