#pragma once
// Seam: windows and their message pumps: GetModuleHandleW, RegisterClassW, CreateWindowExW,
// ShowWindow, DefWindowProcW, DestroyWindow, GetCurrentThreadId, and the queue of each thread
// (GetMessageW, PeekMessageW, TranslateMessage, DispatchMessageW, PostMessageW, PostQuitMessage,
// SendMessageTimeoutW). The hidden windows of the input capture, the focus guard, the delayed
// clipboard owner and the tray live here. One object per machine; the simulated desktop implements it
// (src/sim/desktop/).
//
// Threads as Windows has them: a window belongs to the thread that created it and is destroyed when
// that thread ends; messages sent to it from another thread, and the low-level hook calls of hooks
// the thread installed, run only inside that thread's GetMessageW or PeekMessageW.
//
// Texts are UTF-8; the layer over the real system converts them. Calls that fail return the error
// code that GetLastError would give.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace korvane::win {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using ThreadId = std::uint32_t;

// The GetLastError code of a failed call.
struct WinError {
    std::uint32_t code = 0;
    friend bool operator==(const WinError&, const WinError&) = default;
};
template <class T>
using WinResult = std::expected<T, WinError>;

inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr std::uint32_t kErrorClassAlreadyExists = 1410;
inline constexpr std::uint32_t kErrorTimeout = 1460;

// HWND; 0 is no window.
struct WindowHandle {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

// HINSTANCE / HMODULE.
struct ModuleHandle {
    std::uint64_t value = 0;
    friend bool operator==(const ModuleHandle&, const ModuleHandle&) = default;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// MSG.
struct Message {
    WindowHandle hwnd;
    std::uint32_t message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    std::uint32_t time = 0;
    Point pt;
};

inline constexpr std::uint32_t kWmNull = 0x0000;
inline constexpr std::uint32_t kWmQuit = 0x0012;
inline constexpr std::uint32_t kWmSysCommand = 0x0112;
inline constexpr std::uint32_t kWmInput = 0x00FF;
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmChar = 0x0102;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;
inline constexpr std::uint32_t kWmSysChar = 0x0106;
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmMButtonUp = 0x0208;
inline constexpr std::uint32_t kWmMouseWheel = 0x020A;
inline constexpr std::uint32_t kWmXButtonDown = 0x020B;
inline constexpr std::uint32_t kWmXButtonUp = 0x020C;
inline constexpr std::uint32_t kWmMouseHWheel = 0x020E;

// PeekMessageW's wRemoveMsg.
inline constexpr std::uint32_t kPmNoRemove = 0x0000;
inline constexpr std::uint32_t kPmRemove = 0x0001;

// SendMessageTimeoutW's fuFlags.
inline constexpr std::uint32_t kSmtoAbortIfHung = 0x0002;

// Every top-level window, as a message's target.
inline constexpr WindowHandle kHwndBroadcast{0xFFFF};
// WM_SYSCOMMAND's SC_MONITORPOWER, with lParam -1 (power on), 1 (low power) or 2 (off).
inline constexpr WParam kScMonitorPower = 0xF170;

// GetWindowLongPtrW / SetWindowLongPtrW indices.
inline constexpr int kGwlpUserData = -21;
inline constexpr int kGwlExStyle = -20;

// ShowWindow's nCmdShow.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShow = 5;

// Window styles.
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsExToolWindow = 0x00000080;
inline constexpr std::uint32_t kWsExLayered = 0x00080000;

// WNDPROC. Runs on the thread that owns the window.
using WindowProc = std::function<LResult(WindowHandle, std::uint32_t message, WParam, LParam)>;

// WNDCLASSW, with the fields the Parts set.
struct WindowClass {
    std::uint32_t style = 0;
    WindowProc proc;
    ModuleHandle instance;
    std::string class_name;
};

// CreateWindowExW's arguments (no parent, menu or creation data: the Parts make top-level windows).
struct WindowCreation {
    std::uint32_t ex_style = 0;
    std::string class_name;
    std::string title;
    std::uint32_t style = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    ModuleHandle instance;
};

// HDESK; 0 is none.
struct DesktopHandle {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};
inline constexpr std::uint32_t kDesktopReadObjects = 0x0001;

// HIMC; 0 is none.
struct ImeContext {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const ImeContext&, const ImeContext&) = default;
};
// ImmNotifyIME's action and index for cancelling a composition.
inline constexpr std::uint32_t kNiCompositionStr = 0x0015;
inline constexpr std::uint32_t kCpsCancel = 0x0004;
// SetWindowPos's hWndInsertAfter HWND_TOPMOST (-1).
inline constexpr WindowHandle kHwndTopmost{~std::uint64_t{0}};
// SetLayeredWindowAttributes' LWA_ALPHA.
inline constexpr std::uint32_t kLwaAlpha = 0x00000002;

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // GetModuleHandleW(null): the process's own module.
    virtual WinResult<ModuleHandle> get_module_handle() = 0;
    // RegisterClassW: the class atom; kErrorClassAlreadyExists when the name is taken.
    virtual WinResult<std::uint16_t> register_class(const WindowClass& window_class) = 0;
    // CreateWindowExW: the window, owned by the calling thread.
    virtual WinResult<WindowHandle> create_window(const WindowCreation& creation) = 0;
    // ShowWindow: whether the window was visible before.
    virtual bool show_window(WindowHandle window, int command) = 0;
    virtual LResult def_window_proc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) = 0;
    virtual bool destroy_window(WindowHandle window) = 0;
    // SetWindowLongPtrW: the previous value; GetWindowLongPtrW: the value (0 for a window that is gone).
    virtual WinResult<std::intptr_t> set_window_long_ptr(WindowHandle window, int index, std::intptr_t value) = 0;
    virtual std::intptr_t get_window_long_ptr(WindowHandle window, int index) = 0;
    virtual ThreadId current_thread_id() = 0;

    // GetMessageW for all windows of the calling thread without a filter: 1 with a message, 0 for
    // WM_QUIT, -1 on failure. Runs the thread's pending hook calls and sent messages while it waits.
    virtual int get_message(Message& message) = 0;
    // PeekMessageW for all windows of the calling thread: whether a message was there; with
    // kPmRemove it is taken off the queue. Runs pending hook calls and sent messages first.
    virtual bool peek_message(Message& message, std::uint32_t remove) = 0;
    virtual bool translate_message(const Message& message) = 0;
    // Calls the procedure of the message's window on the calling thread.
    virtual LResult dispatch_message(const Message& message) = 0;
    virtual WinResult<void> post_message(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) = 0;
    virtual void post_quit_message(int exit_code) = 0;
    // SendMessageTimeoutW: the procedure's result; kErrorTimeout when the owning thread did not
    // answer within `timeout_ms`.
    virtual WinResult<LResult> send_message_timeout(WindowHandle window, std::uint32_t message, WParam wparam,
                                                    LParam lparam, std::uint32_t flags, std::uint32_t timeout_ms) = 0;

    // IsWindow, SetWindowPos, SetLayeredWindowAttributes.
    virtual bool is_window(WindowHandle window) = 0;
    virtual bool set_window_pos(WindowHandle window, WindowHandle insert_after, std::int32_t x, std::int32_t y,
                                std::int32_t cx, std::int32_t cy, std::uint32_t flags) = 0;
    virtual bool set_layered_window_attributes(WindowHandle window, std::uint32_t color_key, std::uint8_t alpha,
                                               std::uint32_t flags) = 0;
    // GetForegroundWindow, SetForegroundWindow (true when it took), SetActiveWindow and SetFocus (the
    // window that had the activation or the focus before).
    virtual WindowHandle get_foreground_window() = 0;
    virtual bool set_foreground_window(WindowHandle window) = 0;
    virtual WindowHandle set_active_window(WindowHandle window) = 0;
    virtual WindowHandle set_focus(WindowHandle window) = 0;
    // ImmAssociateContext: the context the window had (none when it had none); ImmNotifyIME.
    virtual ImeContext imm_associate_context(WindowHandle window, ImeContext context) = 0;
    virtual bool imm_notify_ime(ImeContext context, std::uint32_t action, std::uint32_t index, std::uint32_t value) = 0;

    // OpenInputDesktop(flags, inherit, access), GetUserObjectInformationW with UOI_NAME (the name as
    // the 256 UTF-16 units of the buffer, up to the first NUL) and CloseDesktop.
    virtual WinResult<DesktopHandle> open_input_desktop(std::uint32_t flags, bool inherit, std::uint32_t access) = 0;
    virtual WinResult<std::u16string> get_user_object_name(DesktopHandle desktop) = 0;
    virtual bool close_desktop(DesktopHandle desktop) = 0;

    // TerminateProcess(GetCurrentProcess(), exit_code); false when the call failed and returned.
    virtual bool terminate_current_process(std::uint32_t exit_code) = 0;
};

}  // namespace korvane::win
