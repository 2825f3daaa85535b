#pragma once
// The simulated desktop: input (cursor, injection, hooks, raw input) and windows with their message
// pumps, as one object, since hook calls and raw input are delivered through the pumps of the windows'
// threads. Its driver members (physical input, foreign programs, observing what was injected) sit
// beside the seam's members.
//
// How input flows, as on Windows: physical input and SendInput both queue events for one input
// thread of the desktop (SendInput returns once its events are queued). That thread takes each event
// in order through the installed low-level hooks, newest first, each called inside the pump of the
// thread that installed it; a hook that does not answer within the hook time-out is skipped, a
// non-zero answer swallows the event (the cursor does not move, key state and the application see
// nothing). Raw input goes to the registered windows whatever the hooks decided, as WM_INPUT posted to
// the window's thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/desktop_input.hpp"
#include "win/display.hpp"
#include "win/window_system.hpp"

namespace korvane::sim {

struct DesktopSetup {
    // How long a low-level hook may take before the event passes it by.
    std::chrono::milliseconds hook_timeout{300};
    // TerminateProcess ends the real process (a core that runs on this machine); otherwise it is only
    // recorded (tests).
    bool exit_on_terminate = false;
    friend bool operator==(const DesktopSetup&, const DesktopSetup&) = default;
};

// A key as a physical keyboard reports it: virtual key, set 1 make code, E0 prefix.
struct PhysicalKey {
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    bool extended = false;
    friend bool operator==(const PhysicalKey&, const PhysicalKey&) = default;
};
// The keys of a US keyboard by name ("a", "enter", "kp-enter", "lshift", "pause", "f5", ...).
std::optional<PhysicalKey> physical_key(std::string_view name);
std::span<const std::string_view> physical_key_names();

enum class PhysicalButton : std::uint8_t { Left, Right, Middle, X1, X2 };
std::optional<PhysicalButton> physical_button(std::string_view name);  // left, right, middle, x1, x2

// The seam calls that can be made to fail on request.
enum class DesktopCall : std::uint8_t {
    SendInput,
    GetCursorPos,
    SetWindowsHookEx,
    UnhookWindowsHookEx,
    RegisterRawInputDevices,
    GetRawInputData,
    SystemParametersInfo,
    GetModuleHandle,
    RegisterClass,
    CreateWindowEx,
    GetMessage,
    PostMessage,
    SendMessageTimeout,
};
// By Win32 name: "SendInput", "GetCursorPos", "SetWindowsHookExW", ...
std::optional<DesktopCall> desktop_call(std::string_view name);
std::span<const std::string_view> desktop_call_names();

// One SendInput record as the core sent it: the input whole, the calling thread and the
// CLOCK_MONOTONIC time of the call in nanoseconds.
struct InjectedRecord {
    win::Input input;
    win::ThreadId thread = 0;
    std::uint64_t stamp_ns = 0;
};

// The CLOCK_MONOTONIC time at which a physical event reached the low-level hooks (the first hook
// call; the time it was taken through them when none is installed).
struct PhysicalEventTime {
    enum class Kind : std::uint8_t { Key, Move, Button, Wheel };
    Kind kind = Kind::Key;
    std::uint64_t stamp_ns = 0;
};

// A message sent to HWND_BROADCAST, as SendMessageTimeoutW was called with it.
struct BroadcastMessage {
    std::uint32_t message = 0;
    win::WParam wparam = 0;
    win::LParam lparam = 0;
    std::uint32_t flags = 0;
    std::uint32_t timeout_ms = 0;
    friend bool operator==(const BroadcastMessage&, const BroadcastMessage&) = default;
};

// What the focused application received: the key and mouse messages that passed the hooks.
struct ApplicationEvent {
    std::uint32_t message = 0;  // WM_KEYDOWN, WM_SYSKEYUP, WM_MOUSEMOVE, WM_LBUTTONDOWN, ...
    std::uint16_t vk = 0;       // key messages
    std::uint16_t scan = 0;
    bool extended = false;
    win::Point pt;                // mouse messages: the cursor position
    std::int32_t wheel_delta = 0;  // wheel messages
    std::uint16_t xbutton = 0;     // X button messages: 1 or 2
    bool injected = false;
    std::uint64_t extra_info = 0;
    friend bool operator==(const ApplicationEvent&, const ApplicationEvent&) = default;
};

struct CursorState {
    win::Point pos;
    int display_count = 0;  // ShowCursor's counter: shown while 0 or above
};

namespace desktop_detail {
struct State;
}

class Desktop final : public win::DesktopInput, public win::WindowSystem {
public:
    Desktop(const win::Display& display, DesktopSetup setup = {});
    ~Desktop() override;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // ---- win::DesktopInput ----
    win::WinResult<win::Point> get_cursor_pos() override;
    int show_cursor(bool show) override;
    unsigned send_input(std::span<const win::Input> inputs) override;
    win::WinResult<win::HookHandle> set_windows_hook_ex(win::LowLevelHookProc proc, win::ModuleHandle module,
                                                        win::ThreadId thread) override;
    win::LResult call_next_hook_ex(win::HookHandle hook, int code, win::WParam message,
                                   const win::HookRecord& record) override;
    bool unhook_windows_hook_ex(win::HookHandle hook) override;
    win::WinResult<void> register_raw_input_devices(std::span<const win::RawInputDevice> devices) override;
    win::WinResult<win::RawInput> get_raw_input_data(win::LParam raw_input) override;
    win::WinResult<int> mouse_speed() override;
    win::WinResult<win::MouseThresholds> mouse_thresholds() override;

    // ---- win::WindowSystem ----
    win::WinResult<win::ModuleHandle> get_module_handle() override;
    win::WinResult<std::uint16_t> register_class(const win::WindowClass& window_class) override;
    win::WinResult<win::WindowHandle> create_window(const win::WindowCreation& creation) override;
    bool show_window(win::WindowHandle window, int command) override;
    win::LResult def_window_proc(win::WindowHandle window, std::uint32_t message, win::WParam wparam,
                                 win::LParam lparam) override;
    bool destroy_window(win::WindowHandle window) override;
    win::WinResult<std::intptr_t> set_window_long_ptr(win::WindowHandle window, int index, std::intptr_t value) override;
    std::intptr_t get_window_long_ptr(win::WindowHandle window, int index) override;
    win::ThreadId current_thread_id() override;
    int get_message(win::Message& message) override;
    bool peek_message(win::Message& message, std::uint32_t remove) override;
    bool translate_message(const win::Message& message) override;
    win::LResult dispatch_message(const win::Message& message) override;
    win::WinResult<void> post_message(win::WindowHandle window, std::uint32_t message, win::WParam wparam,
                                      win::LParam lparam) override;
    void post_quit_message(int exit_code) override;
    win::WinResult<win::LResult> send_message_timeout(win::WindowHandle window, std::uint32_t message,
                                                      win::WParam wparam, win::LParam lparam, std::uint32_t flags,
                                                      std::uint32_t timeout_ms) override;
    win::WinResult<win::DesktopHandle> open_input_desktop(std::uint32_t flags, bool inherit,
                                                          std::uint32_t access) override;
    win::WinResult<std::u16string> get_user_object_name(win::DesktopHandle desktop) override;
    bool close_desktop(win::DesktopHandle desktop) override;
    bool terminate_current_process(std::uint32_t exit_code) override;
    bool is_window(win::WindowHandle window) override;
    bool set_window_pos(win::WindowHandle window, win::WindowHandle insert_after, std::int32_t x, std::int32_t y,
                        std::int32_t cx, std::int32_t cy, std::uint32_t flags) override;
    bool set_layered_window_attributes(win::WindowHandle window, std::uint32_t color_key, std::uint8_t alpha,
                                       std::uint32_t flags) override;
    win::WindowHandle get_foreground_window() override;
    bool set_foreground_window(win::WindowHandle window) override;
    win::WindowHandle set_active_window(win::WindowHandle window) override;
    win::WindowHandle set_focus(win::WindowHandle window) override;
    win::ImeContext imm_associate_context(win::WindowHandle window, win::ImeContext context) override;
    bool imm_notify_ime(win::ImeContext context, std::uint32_t action, std::uint32_t index,
                        std::uint32_t value) override;

    // ---- driver: the user and other programs ----
    void physical_key_event(PhysicalKey key, bool down);
    // A mouse's relative motion in counts (raw input sees the counts, the cursor moves by them after
    // the pointer speed and acceleration).
    void physical_move(std::int32_t dx, std::int32_t dy);
    // An absolute pointing device (a tablet) moving to an OS point.
    void physical_move_to(std::int32_t x, std::int32_t y);
    void physical_button_event(PhysicalButton button, bool down);
    // Wheel units (120 a notch).
    void physical_wheel(std::int32_t delta, bool horizontal);
    // `count` relative moves of (dx, dy) paced at `rate_hz`, from a thread of the desktop; a new
    // stream replaces a running one.
    // With `sweep` above 0 the direction turns round after every `sweep` moves.
    void start_move_stream(std::int32_t dx, std::int32_t dy, double rate_hz, std::uint64_t count,
                           std::uint64_t sweep = 0);
    bool move_stream_running();
    // The cursor jumps without any input event (as when another session moves it).
    void teleport(std::int32_t x, std::int32_t y);
    // SendInput by another program: injected, with whatever extra information it gives; not part of
    // the core's injected records.
    unsigned inject_foreign(std::span<const win::Input> inputs);
    void set_pointer_settings(int speed, win::MouseThresholds thresholds);
    // The next `count` calls (all of them when count is negative) fail with `error_code`.
    void fail_calls(DesktopCall call, int count, std::uint32_t error_code);
    void clear_failures();
    // Every later SendInput call takes `delay` before it returns (a desktop busy drawing); 0 ends it.
    void slow_send_input(std::chrono::microseconds delay);
    // The input desktop switches to `name` ("Default" is the user's), or becomes one that
    // OpenInputDesktop may not open (the secure desktop of an elevation prompt): it fails with `error`.
    void switch_input_desktop(std::u16string name);
    void deny_input_desktop(std::uint32_t error);
    // The pump of the thread that owns the first window of `class_name` stops running (stalled) or
    // runs again: its hooks time out, messages sent to it wait. False when no window has the class.
    bool stall_window_thread(std::string_view class_name, bool stalled);
    // An application's top-level window, which takes the foreground as a window the user clicked
    // would; it has an input-method context of its own. Closing a window makes it and its context go.
    win::WindowHandle open_application_window(std::string title);
    bool close_window(win::WindowHandle window);

    // ---- driver: calls into another thread's apartment ----
    // Runs `call` inside the pump of thread `owner` (at once when that is the calling thread), as COM
    // delivers a call from another apartment: the call waits while that thread is busy elsewhere.
    // None when the thread has no queue, ends first or `limit` passes.
    std::optional<win::LResult> call_in_thread(win::ThreadId owner, std::function<win::LResult()> call,
                                               std::chrono::milliseconds limit);

    // ---- driver: what happened ----
    // Waits until every queued event has been through the hooks (false when `limit` passed first).
    bool settle(std::chrono::milliseconds limit = std::chrono::seconds(5));
    std::vector<InjectedRecord> injected(std::size_t from = 0);
    std::size_t injected_count();
    std::vector<ApplicationEvent> application_events(std::size_t from = 0);
    std::vector<PhysicalEventTime> physical_event_times(std::size_t from = 0);
    // Messages sent to HWND_BROADCAST (recorded and answered 1; no window of the desktop sees them).
    std::vector<BroadcastMessage> broadcasts();
    CursorState cursor();
    bool key_down(std::uint16_t vk);
    bool button_down(PhysicalButton button);
    std::size_t hook_count();
    int pointer_speed();
    // The exit code TerminateProcess was called with, when it was.
    std::optional<std::uint32_t> terminated();
    // A window as the desktop keeps it (its class and procedure aside): handle, owning thread, title,
    // styles, position, size, visibility, user data, z-order and the input-method context.
    struct WindowInfo {
        win::WindowHandle handle;
        win::ThreadId owner = 0;
        std::string title;
        std::uint32_t style = 0;
        std::uint32_t ex_style = 0;
        win::Point pos;
        win::Point size;
        bool visible = false;
        std::intptr_t user_data = 0;
        bool topmost = false;
        std::uint8_t alpha = 255;
        win::ImeContext ime;  // the context associated now
    };
    std::vector<WindowInfo> windows_of_class(std::string_view class_name);
    std::optional<WindowInfo> window_info(win::WindowHandle window);
    struct Focus {
        win::WindowHandle foreground, active, focus;
    };
    Focus focus_state();
    // How often a composition of the context was cancelled.
    int ime_cancels(win::ImeContext context);
    win::MouseThresholds pointer_thresholds();

private:
    std::shared_ptr<desktop_detail::State> state_;
};

}  // namespace korvane::sim
