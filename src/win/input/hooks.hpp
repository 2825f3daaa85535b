#pragma once
// The three capture sources of this desktop: the low-level keyboard and mouse hooks and raw mouse
// input to the hidden hook window, each turning what it sees into a captured event for the router and
// letting the event through or swallowing it. Also what they keep between events: the hook state the
// capture thread stored, the pointer that relative raw motion drives, the last button event (to drop
// the copy that the second source reports) and the time of the last mouse hook call.
//
// Windows keeps these per process; here they are per capture, so that several simulated machines can
// share one test process.
//
// Locks: the hook-state slot, the virtual pointer, the last button event, the last hook call and the
// wheel remainder each have their own mutex, and no two are held together; none is held while the
// router runs. update_virtual_pointer reads the cursor (no lock) while holding its own.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "input/capture.hpp"
#include "util/time.hpp"
#include "win/desktop_input.hpp"
#include "win/display.hpp"
#include "win/window_system.hpp"

namespace korvane::input {

inline constexpr std::string_view kWindowsInputLogTarget = "korvane::input::windows_input";

// Where the raw-input pointer is, in program pixels.
struct VirtualPointer {
    double x = 0;
    double y = 0;
    std::optional<Clock::steady_time> last_raw_move;
    bool first_delta_logged = false;
    bool last_call_remote = false;
};

inline constexpr std::uint8_t kButtonSourceHook = 0;
inline constexpr std::uint8_t kButtonSourceRaw = 1;

struct LastButtonEvent {
    std::optional<Clock::steady_time> time;
    std::uint8_t source = 0;
    bool press = false;
    std::uint8_t code = 0;
};

inline constexpr std::chrono::nanoseconds kDuplicateButtonWindow{30'000'000};
inline constexpr std::chrono::nanoseconds kRawMoveRecentForHook{500'000'000};

// The router has a remote route target.
bool route_is_remote(InputCapture& c);

class CaptureHooks {
public:
    CaptureHooks(win::DesktopInput& input, const win::Display& display, Clock clock, bool trace);
    CaptureHooks(const CaptureHooks&) = delete;
    CaptureHooks& operator=(const CaptureHooks&) = delete;

    // The slot the capture thread fills once per start; every source works from a copy of it.
    void store_hook_state(HookState state);
    void clear_hook_state();
    std::optional<HookState> hook_state_snapshot() const;

    win::LResult keyboard_hook_proc(int code, win::WParam message, const win::KeyboardHookRecord& record);
    win::LResult mouse_hook_proc(int code, win::WParam message, const win::MouseHookRecord& record);
    // The procedure of the hook message window: WM_INPUT carries raw mouse input.
    win::LResult raw_input_wndproc(win::WindowSystem& windows, win::WindowHandle window, std::uint32_t message,
                                   win::WParam wparam, win::LParam lparam);

    // Raw counts to program pixels as Windows' pointer ballistics would move the cursor, read from
    // the pointer settings on every call.
    PointF accelerate_raw_delta(double dx, double dy);
    // Moves the raw-input pointer, clamped to the screen; resynchronised to the real cursor on the
    // first local call after remote ones.
    PointF update_virtual_pointer(double dx, double dy, bool remote);
    // The pointer exists already: it continues from `at` as if the last call had been local.
    void place_virtual_pointer(PointF at);
    std::optional<PointF> virtual_pointer_position();
    // GetCursorPos in program pixels.
    std::optional<PointF> cursor_position();
    // Raw input is registered and moved the pointer no more than `n` ago.
    bool raw_move_recent(std::chrono::nanoseconds n);
    // Whichever source reports a button second within 30 ms is the duplicate.
    bool is_duplicate_button(std::uint8_t source, bool press, std::uint8_t code);
    std::optional<Clock::steady_time> mouse_hook_last_event();
    // The last injected mouse event that carried the core's marker, as the mouse hook saw it.
    std::optional<Clock::steady_time> marked_injection_last_event();

    std::atomic<bool> raw_mouse_registered{false};
    std::atomic<std::uint64_t> keyboard_hook_handle{0};
    std::atomic<std::uint64_t> mouse_hook_handle{0};

    const Clock clock;
    const bool trace;

private:
    PointF initial_virtual_pointer();
    // Wheel units to whole notches, keeping what is left of a notch for the axis' next event.
    std::int64_t wheel_notches(bool horizontal, std::int16_t delta);
    bool route_hook_event(const std::optional<HookState>& h, const CapturedEvent& event);

    win::DesktopInput& input_;
    const win::Display& display_;

    mutable std::mutex slot_mu_;
    std::optional<HookState> slot_;

    std::mutex pointer_mu_;
    std::optional<VirtualPointer> pointer_;

    std::mutex button_mu_;
    LastButtonEvent last_button_;

    std::mutex hook_time_mu_;
    std::optional<Clock::steady_time> mouse_hook_last_event_;
    std::optional<Clock::steady_time> marked_injection_last_event_;

    std::mutex wheel_mu_;
    std::int32_t wheel_rest_x_ = 0;
    std::int32_t wheel_rest_y_ = 0;

    std::once_flag acceleration_logged_;
};

}  // namespace korvane::input
