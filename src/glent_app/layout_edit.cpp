#include "glent_app/layout_edit.hpp"

#include <cmath>
#include <limits>

#include "screen_layout/storage.hpp"

namespace korvane::glent_app {

namespace sl = screen_layout;

std::int32_t layout_coordinate(float v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(static_cast<double>(v));
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

void move_screen_node(sl::ScreenLayout& layout, const sl::ScreenNodeId& id, std::int32_t x, std::int32_t y,
                      const Clock& clock) {
    const std::uint64_t source = sl::next_local_stamp_source(layout);
    sl::ScreenNode* node = sl::find_screen_node(layout.screens, id);
    if (!node || (node->x == x && node->y == y)) return;
    node->x = x;
    node->y = y;
    sl::stamp_screen_geometry(*node, source, clock);
}

bool set_screen_enabled(sl::ScreenLayout& layout, const sl::ScreenNodeId& id, bool enabled, const Clock& clock) {
    const std::uint64_t source = sl::next_local_stamp_source(layout);
    sl::ScreenNode* node = sl::find_screen_node(layout.screens, id);
    if (!node || node->enabled == enabled) return false;
    node->enabled = enabled;
    sl::stamp_screen_enabled(*node, source, clock);
    return true;
}

Status save_gui_screen_layout(const sl::ScreenLayout& layout) { return sl::save_screen_layout(layout); }

}  // namespace korvane::glent_app
