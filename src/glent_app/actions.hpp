#pragma once
// What the user's buttons and menu entries do that is not layout editing or window showing: the share
// name and password (saved at once, or 350 ms after the last edit), a manual connect to an address,
// per-device input sharing, screenshot requests, and the links and the firewall settings that open in
// other programs. Each reaches the core only through a command file and reports to the user through
// the status line. UI thread only.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "glent_app/core_control.hpp"
#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/ui_timers.hpp"
#include "util/socket_addr.hpp"

namespace korvane::glent_app {

inline constexpr std::chrono::milliseconds kShareSettingsDebounce{350};
inline constexpr std::uint16_t kDefaultPeerPort = 19877;

// The latest edit of the share name and password; the counter grows with every edit and every explicit
// save, so a delayed save that finds another value knows it was overtaken. Never locked together with
// the GUI state.
struct PendingShareSettings {
    std::mutex mu;
    std::string name;
    std::uint64_t counter = 0;
    std::string password;
};

// Stores and sends a changed share name or password (nothing when both equal the stored ones), and
// starts the core again when it is not running or its status is not fresh. Holds the GUI state's lock
// throughout, so the status side waits for the files to be written.
void save_settings(GuiState& state, const std::string& name, const std::string& password, const CoreSystem& core);

// The fields were edited: save_settings 350 ms after the last of a burst of edits. Without a timer the
// edit is not saved.
void share_settings_edited(const std::shared_ptr<PendingShareSettings>& pending, const std::shared_ptr<GuiState>& state,
                           UiTimers& timers, CoreSystem core, const std::string& name, const std::string& password);

// Saves at once, cancelling a pending delayed save.
void save_share_settings(PendingShareSettings& pending, GuiState& state, const CoreSystem& core,
                         const std::string& name, const std::string& password);

// The address a manual connect goes to: the trimmed text as an IPv4 or bracketed IPv6 socket address,
// else the same with the default port; host names are never resolved.
std::optional<SocketAddr> parse_manual_address(std::string_view trimmed);

// Sends ManualConnect (with a remembered credential for that address, if any), keeps the text as typed
// as the last manual address and says so in the status line. peer_credentials.bin is only ever created
// here when missing: the core owns its content, and a file this side cannot read is left as it is.
void manual_connect(MainWindow* window, GuiState& state, const std::string& text);

// Per-device sharing, when the window offers it: the command, and the change shown in the last status at
// once.
void set_input_device_shared(MainWindow* window, GuiState& state, const std::string& owner_device_id,
                             const std::string& input_device_id, bool shared);

// A screenshot of the machine with that node key in the last status's layout.
void request_screenshot(GuiState& state, const std::string& node_key);

// Opens a web or mail address with the desktop's handler, without waiting. Only http, https and
// mailto addresses are handed on, as one argument that no shell parses; anything else is refused.
Status open_external_url(std::string_view url);
// The same, logging a failure.
void open_external_url_logged(std::string_view url);

// The firewall settings of the control panel, without waiting; a failure to start is logged.
void open_firewall_settings();

inline constexpr std::string_view kWebsiteAddress = "https://korvane.example/";

}  // namespace korvane::glent_app
