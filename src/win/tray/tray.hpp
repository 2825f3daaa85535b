#pragma once
// The notification-area icon's thread: a hidden message-only window of class "KorvaneTray" that owns
// the icon, turns its clicks and menu choices into one-byte events for the UI, and ends when the UI
// posts WM_CLOSE to it. The menu's two texts are read from the UI's cells each time the menu opens.
// Everything here runs on the tray thread, except TrayReply's waiting side.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "win/notification_area.hpp"

namespace korvane::win::tray {

inline constexpr std::string_view kLogTarget = "korvane::tray::windows_tray";
inline constexpr std::string_view kTrayClassName = "KorvaneTray";
inline constexpr std::string_view kTrayThreadName = "korvane-tray";
inline constexpr std::string_view kTrayIconFileName = "korvane-app-icon.ico";
inline constexpr std::uint32_t kTrayCallbackMessage = kWmApp + 1;
inline constexpr std::uint32_t kTrayIconId = 1;
inline constexpr std::uint32_t kMenuShow = 1001;
inline constexpr std::uint32_t kMenuQuit = 1002;

// The one-byte events: show the main window; show or hide it; quit.
inline constexpr std::uint8_t kEventShow = 0;
inline constexpr std::uint8_t kEventToggle = 1;
inline constexpr std::uint8_t kEventQuit = 2;

// The tray window's handle, sent once by the tray thread and awaited by the UI with a deadline.
class TrayReply {
public:
    void send(WindowHandle window);
    // The handle, or none when the deadline passed first.
    std::optional<WindowHandle> wait_until(std::chrono::steady_clock::time_point deadline);
    // The handle if it has come, without waiting.
    std::optional<WindowHandle> peek();

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::optional<WindowHandle> window_;
};

struct TraySetup {
    // Never blocks.
    std::function<void(std::uint8_t)> send_event;
    std::shared_ptr<TrayReply> reply;
    std::string tooltip = "Korvane";
    // The menu's texts as the UI last set them.
    std::function<std::string()> show_text;
    std::function<std::string()> quit_text;
    // The icon file's bytes and the folder it is written to (the user's temporary folder); an icon
    // that cannot be written or loaded gives way to the default application icon.
    std::vector<std::uint8_t> icon_bytes;
    std::function<Result<std::filesystem::path>()> icon_dir;
};

// Registers the class, creates the window, adds the icon, reports the window, runs the message loop
// and removes the icon. Errors are logged; the handle is then never sent.
void tray_thread_main(NotificationArea& area, TraySetup setup);

// The tray window's procedure.
LResult tray_window_proc(NotificationArea& area, WindowHandle window, std::uint32_t message, WParam wparam,
                         LParam lparam);

// The tooltip as the icon's 128-unit field holds it, its terminating NUL left out.
std::u16string notify_tip(std::string_view text);

}  // namespace korvane::win::tray
