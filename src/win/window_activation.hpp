#pragma once
// Seam: bringing the GUI's own windows forward and keeping them activatable, at the level of the calls
// the GUI makes: ShowWindow, GetForegroundWindow, GetWindowThreadProcessId, GetCurrentThreadId,
// AttachThreadInput, SetWindowPos, BringWindowToTop, SetForegroundWindow, SetActiveWindow, SetFocus,
// EnableWindow, GetWindowLongPtrW / SetWindowLongPtrW (extended style, owner, window procedure),
// CallWindowProcW and DefWindowProcW. Windows refuses the foreground to a thread that does not own it
// or share its input state; these calls are how the GUI gets it anyway. One object per session of the
// user; the simulated one (src/sim/shell/) records the calls and models the foreground rule.
//
// The toolkit's windows reach the seam through `native_window`: on Windows the toolkit's window id is
// the HWND itself; elsewhere the simulation gives each toolkit window a simulated one.
#include <cstdint>
#include <functional>
#include <memory>

#include "win/window_system.hpp"

namespace korvane::win {

// A window procedure with an identity, as GWLP_WNDPROC holds one: two references to the same
// procedure compare equal.
using WindowProcRef = std::shared_ptr<const WindowProc>;

// GetWindowLongPtrW / SetWindowLongPtrW indexes.
inline constexpr int kGwlExStyle = -20;
inline constexpr int kGwlpHwndParent = -8;

// Extended styles that keep a window from activating.
inline constexpr std::uint32_t kWsExNoActivate = 0x08000000;
inline constexpr std::uint32_t kWsExTransparent = 0x00000020;

// ShowWindow.
inline constexpr int kSwRestore = 9;

// SetWindowPos.
inline constexpr std::uint64_t kHwndTop = 0;
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpFrameChanged = 0x0020;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;

// Messages the activation fix handles.
inline constexpr std::uint32_t kWmShowWindow = 0x0018;
inline constexpr std::uint32_t kWmMouseActivate = 0x0021;
inline constexpr std::uint32_t kWmWindowPosChanged = 0x0047;
inline constexpr std::uint32_t kWmStyleChanged = 0x007D;
inline constexpr std::uint32_t kWmNcDestroy = 0x0082;
inline constexpr std::uint32_t kWmNcHitTest = 0x0084;
inline constexpr LResult kMaActivate = 1;
inline constexpr LResult kMaNoActivate = 3;
inline constexpr LResult kMaNoActivateAndEat = 4;
inline constexpr LResult kHtTransparent = -1;
inline constexpr LResult kHtClient = 1;

class WindowActivation {
public:
    virtual ~WindowActivation() = default;

    // The Win32 window behind a toolkit window id; 0 when the id is no Win32 handle.
    virtual WindowHandle native_window(std::uint64_t toolkit_window) = 0;

    virtual bool show_window(WindowHandle window, int command) = 0;
    virtual WindowHandle get_foreground_window() = 0;
    // The thread that created the window; 0 for no window.
    virtual ThreadId get_window_thread_process_id(WindowHandle window) = 0;
    virtual ThreadId get_current_thread_id() = 0;
    virtual bool attach_thread_input(ThreadId attach, ThreadId to, bool attach_or_detach) = 0;
    virtual bool set_window_pos(WindowHandle window, WindowHandle insert_after, std::int32_t x, std::int32_t y,
                                std::int32_t cx, std::int32_t cy, std::uint32_t flags) = 0;
    virtual bool bring_window_to_top(WindowHandle window) = 0;
    virtual bool set_foreground_window(WindowHandle window) = 0;
    virtual WindowHandle set_active_window(WindowHandle window) = 0;
    virtual WindowHandle set_focus(WindowHandle window) = 0;
    // Whether the window was disabled before.
    virtual bool enable_window(WindowHandle window, bool enable) = 0;

    // GWL_EXSTYLE and GWLP_HWNDPARENT; the previous value from the setter.
    virtual std::int64_t get_window_long_ptr(WindowHandle window, int index) = 0;
    virtual std::int64_t set_window_long_ptr(WindowHandle window, int index, std::int64_t value) = 0;
    // GWLP_WNDPROC; the setter returns the previous procedure (null when none could be read).
    virtual WindowProcRef get_window_proc(WindowHandle window) = 0;
    virtual WindowProcRef set_window_proc(WindowHandle window, WindowProcRef proc) = 0;
    virtual LResult call_window_proc(const WindowProcRef& proc, WindowHandle window, std::uint32_t message,
                                     WParam wparam, LParam lparam) = 0;
    virtual LResult def_window_proc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) = 0;
};

}  // namespace korvane::win
