#pragma once
// What the UI thread makes of the core's status: the status line and the widths that the main window
// fits to its texts.
#include <cstdint>
#include <functional>
#include <string_view>

#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/status_loop.hpp"

namespace korvane::glent_app {

// What the main window shows is fresh while the status is at most this old.
inline constexpr std::uint64_t kDisplayFreshMs = 2500;

// The status pill's width: 7 per ASCII character and 13 per other character of the text it shows
// (`running_text` while `core_running`, else `status_text`), plus 42, within 74..180.
void fit_status_badge_width(MainWindow& window);
// The status pill, then every button and badge width from its text.
void fit_button_widths(MainWindow& window);
// The width estimate of a text: 0.58 x `px` per ASCII character, `px` per other character.
float estimate_text_width(std::string_view utf8, float px);

// The status line for a status (or none): "Running" or "Stopped" while it is fresh, "Core status is
// stale" when it is older, "Core is not running" without one.
void apply_status_line(MainWindow& window, const std::optional<CoreStatusSnapshot>& status, std::uint64_t now_ms);

struct StatusApplyHooks {
    std::function<void()> show_main_window;
};

// One delivery on the UI thread: the status kept as the last one shown, the commands run in order,
// the status line written.
void apply_core_status(MainWindow* window, GuiState& state, StatusDelivery delivery, std::uint64_t now_ms,
                       const StatusApplyHooks& hooks);

}  // namespace korvane::glent_app
