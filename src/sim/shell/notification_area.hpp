#pragma once
// The simulated notification area of the user's session: window classes and message-only windows with
// a message queue per thread, the icons added with Shell_NotifyIconW, and popup menus. Tests act as the
// user does (a click, a double click, a right click followed by a menu choice or Escape) and read what
// the tray showed. The shell posts each click to the icon's window as its callback message, as
// Windows does.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "win/notification_area.hpp"

namespace korvane::sim {

class NotificationArea final : public win::NotificationArea {
public:
    static constexpr win::IconHandle kDefaultApplicationIcon = 32512;

    // ---- win::NotificationArea ----
    win::WinResult<win::ModuleHandle> get_module_handle() override;
    win::WinResult<std::uint16_t> register_class(const win::TrayWindowClass& window_class) override;
    win::WinResult<win::WindowHandle> create_message_window(const std::string& class_name, win::ModuleHandle instance,
                                                            win::LParam create_param) override;
    std::intptr_t get_window_long_ptr(win::WindowHandle window, int index) override;
    std::intptr_t set_window_long_ptr(win::WindowHandle window, int index, std::intptr_t value) override;
    win::LResult def_window_proc(win::WindowHandle window, std::uint32_t message, win::WParam wparam,
                                 win::LParam lparam) override;
    bool destroy_window(win::WindowHandle window) override;
    void post_quit_message(int exit_code) override;
    int get_message(win::Message& message) override;
    bool translate_message(const win::Message& message) override;
    win::LResult dispatch_message(const win::Message& message) override;
    win::WinResult<void> post_message(win::WindowHandle window, std::uint32_t message, win::WParam wparam,
                                      win::LParam lparam) override;
    win::WinResult<win::IconHandle> load_icon_file(const std::filesystem::path& path, int cx, int cy) override;
    win::IconHandle load_default_application_icon() override;
    bool shell_notify_icon(std::uint32_t operation, const win::NotifyIconData& data) override;
    bool get_cursor_pos(win::Point& point) override;
    bool set_foreground_window(win::WindowHandle window) override;
    win::MenuHandle create_popup_menu() override;
    bool append_menu(win::MenuHandle menu, std::uint32_t flags, std::uint32_t id, const std::string& text) override;
    std::uint32_t track_popup_menu(win::MenuHandle menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                                   win::WindowHandle owner) override;
    bool destroy_menu(win::MenuHandle menu) override;

    // ---- driver: the user ----
    // A left-button release on the icon; false when no icon is shown.
    bool click();
    bool double_click();
    // A right-button release; the menu it opens is answered with `choice` (an item id), or dismissed
    // with Escape when none.
    bool right_click(std::optional<std::uint32_t> choice);
    // The next registrations, window creations or icon additions fail (with these codes for the first two).
    void fail_register_class(std::uint32_t code);
    void fail_create_window(std::uint32_t code);
    void fail_notify_add();

    // ---- driver: what the tray did ----
    // The icon shown now, if any.
    std::optional<win::NotifyIconData> icon();
    // Where the shown icon was loaded from (none: the default icon or no icon).
    std::optional<std::filesystem::path> icon_file();
    // The texts of every menu tracked so far, one list per menu, separators as "".
    std::vector<std::vector<std::string>> menus_shown();
    // Tray windows that exist now.
    std::size_t windows();
    // Waits up to `timeout` until `done` holds (checked after every change here).
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    struct Window {
        std::thread::id thread;
        std::string class_name;
        std::intptr_t user_data = 0;
    };
    struct Queue {
        std::deque<win::Message> messages;
        std::optional<int> quit;
    };
    struct MenuItem {
        std::uint32_t flags = 0;
        std::uint32_t id = 0;
        std::string text;
    };

    bool notify_icon_window(std::uint32_t mouse_message);
    std::optional<win::WindowProc> proc_of(win::WindowHandle window);

    std::mutex mu_;  // never held while a window procedure runs
    std::condition_variable cv_;
    std::map<std::string, win::TrayWindowClass> classes_;
    std::map<std::uint64_t, Window> windows_;
    std::map<std::thread::id, Queue> queues_;
    std::map<std::pair<std::uint64_t, std::uint32_t>, win::NotifyIconData> icons_;
    std::map<win::IconHandle, std::filesystem::path> icon_files_;
    std::map<win::MenuHandle, std::vector<MenuItem>> menus_;
    std::vector<std::vector<std::string>> menus_shown_;
    std::deque<std::optional<std::uint32_t>> menu_answers_;
    std::optional<std::uint32_t> fail_register_;
    std::optional<std::uint32_t> fail_create_;
    bool fail_notify_add_ = false;
    win::WindowHandle foreground_;
    std::uint64_t next_window_ = 0x20000;
    win::IconHandle next_icon_ = 0x40000;
    win::MenuHandle next_menu_ = 0x60000;
};

}  // namespace korvane::sim
