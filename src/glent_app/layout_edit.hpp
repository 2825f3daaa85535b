#pragma once
// The edits the GUI makes to its copy of the screen layout before it hands the layout to the core.
// Each stamps what it changed with this machine's source, so that the core's authority rule lets the
// edit win.
#include <cstdint>

#include "screen_layout/model.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

// A canvas length as a layout coordinate: the nearest integer, halves away from zero, NaN as 0, values
// beyond the 32-bit range saturating.
std::int32_t layout_coordinate(float v);

// Moves the node to (x, y) and stamps its geometry, when it exists and is elsewhere.
void move_screen_node(screen_layout::ScreenLayout& layout, const screen_layout::ScreenNodeId& id, std::int32_t x,
                      std::int32_t y, const Clock& clock = system_clock());

// Sets the node's enabled flag and stamps the pair, when it exists and the flag differs; true then.
bool set_screen_enabled(screen_layout::ScreenLayout& layout, const screen_layout::ScreenNodeId& id, bool enabled,
                        const Clock& clock = system_clock());

// screen_layout.bin in the data folder, replaced whole; without a data folder nothing is written.
Status save_gui_screen_layout(const screen_layout::ScreenLayout& layout);

}  // namespace korvane::glent_app
