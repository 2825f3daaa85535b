#pragma once
// Starting the tray thread from the UI: the event queue and the two menu texts it shares with the UI,
// the thread itself, and a bounded wait for its window. A tray that does not answer in time leaves
// the GUI running without one; its late answer is looked for once more at shutdown.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "glent_app/gui_state.hpp"
#include "win/notification_area.hpp"

namespace korvane::glent_app {

inline constexpr std::chrono::milliseconds kTrayReplyWait{2000};

// The icon file the tray shows (seven PNG images, 16 to 256 pixels), as embedded in the program.
std::vector<std::uint8_t> tray_icon_bytes();

// Starts "korvane-tray" and installs what it shares into `tray`. `area` must outlive the tray thread:
// the handle's shutdown ends and joins the thread (or, for a tray that never answered and still runs,
// leaves it to end with the process).
void start_tray(TrayHandle& tray, win::NotificationArea& area, std::vector<std::uint8_t> icon_bytes,
                std::chrono::milliseconds wait = kTrayReplyWait);

}  // namespace korvane::glent_app
