#pragma once
// Sharing on and off as the user asks for it: what the user wants is recorded as the desired and
// pending state (the status side keeps asking the core for it until a status confirms it), the window's
// sharing controls show it at once, and the core gets a SetSharing command.
#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

// Records the choice (and shows it in the last status's Local node), then sets the sharing button,
// the status line and the widths.
void apply_sharing_choice(GuiState& state, MainWindow* window, bool enabled, const Clock& clock = system_clock());

// apply_sharing_choice and the command; a failed command is logged and shown in the status line.
void set_sharing(GuiState& state, MainWindow* window, bool enabled, const Clock& clock = system_clock());

}  // namespace korvane::glent_app
