#pragma once
// Seam: the notification-area icon of the GUI and the hidden window that receives its clicks, at the
// level of the calls the tray thread makes: GetModuleHandleW, RegisterClassW, CreateWindowExW with
// HWND_MESSAGE as parent and a creation parameter, GetWindowLongPtrW / SetWindowLongPtrW with
// GWLP_USERDATA, DefWindowProcW, DestroyWindow, PostQuitMessage, GetMessageW, TranslateMessage,
// DispatchMessageW, PostMessageW, LoadImageW (an icon from a file), LoadIconW (IDI_APPLICATION),
// Shell_NotifyIconW, GetCursorPos, SetForegroundWindow, CreatePopupMenu, AppendMenuW, TrackPopupMenu
// and DestroyMenu. One object per session of the user; the simulated one (src/sim/shell/) is a
// notification area that tests click on.
//
// A window belongs to the thread that created it; its procedure runs on that thread, inside
// DispatchMessageW (and for WM_NCCREATE / WM_DESTROY inside CreateWindowExW / DestroyWindow).
#include <cstdint>
#include <filesystem>
#include <string>

#include "win/window_system.hpp"

namespace korvane::win {

inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmNcCreate = 0x0081;
inline constexpr std::uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr std::uint32_t kWmApp = 0x8000;

inline constexpr int kGwlpUserData = -21;

// Shell_NotifyIconW.
inline constexpr std::uint32_t kNimAdd = 0;
inline constexpr std::uint32_t kNimDelete = 2;
inline constexpr std::uint32_t kNifMessage = 0x1;
inline constexpr std::uint32_t kNifIcon = 0x2;
inline constexpr std::uint32_t kNifTip = 0x4;
inline constexpr std::uint32_t kNotifyIconDataSize = 976;
inline constexpr std::size_t kNotifyTipUnits = 128;

// AppendMenuW, TrackPopupMenu.
inline constexpr std::uint32_t kMfString = 0x0000;
inline constexpr std::uint32_t kMfSeparator = 0x0800;
inline constexpr std::uint32_t kTpmRightButton = 0x0002;
inline constexpr std::uint32_t kTpmNoNotify = 0x0080;
inline constexpr std::uint32_t kTpmReturnCmd = 0x0100;

// HICON and HMENU; 0 is none.
using IconHandle = std::uint64_t;
using MenuHandle = std::uint64_t;

// NOTIFYICONDATAW with the fields the tray fills; the rest are 0.
struct NotifyIconData {
    std::uint32_t size = kNotifyIconDataSize;
    WindowHandle window;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::uint32_t callback_message = 0;
    IconHandle icon = 0;
    std::u16string tip;  // at most kNotifyTipUnits - 1 units; the NUL is the field's last unit
};

// A class whose window procedure is given with it (WNDCLASSW's lpfnWndProc, hCursor IDC_ARROW).
struct TrayWindowClass {
    WindowProc proc;
    ModuleHandle instance;
    std::string class_name;
};

class NotificationArea {
public:
    virtual ~NotificationArea() = default;

    virtual WinResult<ModuleHandle> get_module_handle() = 0;
    virtual WinResult<std::uint16_t> register_class(const TrayWindowClass& window_class) = 0;
    // A message-only window of the class, owned by the calling thread. Its procedure gets WM_NCCREATE
    // with `create_param` as lParam (the CREATESTRUCT's lpCreateParams, simplified to the value).
    virtual WinResult<WindowHandle> create_message_window(const std::string& class_name, ModuleHandle instance,
                                                          LParam create_param) = 0;
    virtual std::intptr_t get_window_long_ptr(WindowHandle window, int index) = 0;
    virtual std::intptr_t set_window_long_ptr(WindowHandle window, int index, std::intptr_t value) = 0;
    virtual LResult def_window_proc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) = 0;
    // WM_DESTROY through the window's procedure, on the calling thread, then the window is gone.
    virtual bool destroy_window(WindowHandle window) = 0;
    virtual void post_quit_message(int exit_code) = 0;
    // 1 with a message, 0 for WM_QUIT, -1 on failure; waits for the calling thread's next message.
    virtual int get_message(Message& message) = 0;
    virtual bool translate_message(const Message& message) = 0;
    virtual LResult dispatch_message(const Message& message) = 0;
    // From any thread, to the queue of the window's thread.
    virtual WinResult<void> post_message(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) = 0;

    // LoadImageW(IMAGE_ICON, cx x cy, LR_LOADFROMFILE).
    virtual WinResult<IconHandle> load_icon_file(const std::filesystem::path& path, int cx, int cy) = 0;
    // LoadIconW(null, IDI_APPLICATION).
    virtual IconHandle load_default_application_icon() = 0;
    virtual bool shell_notify_icon(std::uint32_t operation, const NotifyIconData& data) = 0;

    virtual bool get_cursor_pos(Point& point) = 0;
    virtual bool set_foreground_window(WindowHandle window) = 0;
    virtual MenuHandle create_popup_menu() = 0;
    virtual bool append_menu(MenuHandle menu, std::uint32_t flags, std::uint32_t id, const std::string& text) = 0;
    // With kTpmReturnCmd: the chosen item's id, 0 when the menu was dismissed.
    virtual std::uint32_t track_popup_menu(MenuHandle menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                                           WindowHandle owner) = 0;
    virtual bool destroy_menu(MenuHandle menu) = 0;
};

}  // namespace korvane::win
