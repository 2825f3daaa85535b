#pragma once
// What the UI thread makes of each status tick: the sharing state the user asked for reconciled with
// the one the core reports, a running card drag protected from the core's layout, the GUI commands and
// tray clicks run, and, only when the tick's signature changed, every property of the main window that
// the status feeds (status line, sharing button, local machine, canvas, recent machines, devices,
// transfer line, permission notice).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/status_loop.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

// What the main window shows is fresh while the status is at most this old.
inline constexpr std::uint64_t kDisplayFreshMs = 2500;
// A sharing request the core has not confirmed is shown as requested for this long.
inline constexpr std::chrono::seconds kSharingAckWait{3};
// The core's layouts are held off for this long after the last drag event.
inline constexpr std::chrono::seconds kDragGuard{2};

// The tray's one-byte events.
inline constexpr std::uint8_t kTrayIconClicked = 0;
inline constexpr std::uint8_t kTrayToggleWindow = 1;
inline constexpr std::uint8_t kTrayQuit = 2;

// The status pill's width: 7 per ASCII character and 13 per other character of the text it shows
// (`running_text` while `core_running`, else `status_text`), plus 42, within 74..180.
void fit_status_badge_width(MainWindow& window);
// The status pill, then every button and badge width from its text.
void fit_button_widths(MainWindow& window);

// Fresh: at most 2500 ms old, a time stamp in the future counting as 0.
bool display_fresh(const CoreStatusSnapshot& status, std::uint64_t now_ms);

// A 64-bit signature of everything the window shows of a status (SipHash-1-3, zero keys): its presence,
// freshness, flags, port, the local address, the texts, device ids, transfer, error lines, the layout
// and the machines; not the sequence number or the time stamp themselves.
std::uint64_t render_signature(const std::optional<CoreStatusSnapshot>& status, bool fresh,
                               std::string_view local_address);

// Writes every status-fed property of the window, for a status or for none.
void write_status_properties(MainWindow& window, const std::optional<CoreStatusSnapshot>& status, bool fresh,
                             std::string_view local_address);

// What a tick reaches besides the window and the state.
struct StatusEnv {
    Clock clock = system_clock();
    std::function<std::string()> local_address;
    std::function<void()> show_main_window;
    std::function<void()> hide_main_window;
    // Asks the UI event loop to quit.
    std::function<void()> quit;
};

// One status tick on the UI thread (a gone window drops it).
void apply_core_status(MainWindow* window, GuiState& state, StatusDelivery delivery, const StatusEnv& env);

}  // namespace korvane::glent_app
