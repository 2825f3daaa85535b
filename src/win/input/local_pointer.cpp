#include "win/input/local_pointer.hpp"

#include "logging.hpp"
#include "win/input/send.hpp"

namespace korvane::input {

namespace {
constexpr std::string_view kCursorLogTarget = "korvane::input::windows_input::local_cursor";
constexpr int kMaxShowCursorCalls = 32;
}  // namespace

void local_cursor_set_visible(win::DesktopInput& desktop, bool visible) {
    int count = 0;
    for (int i = 0; i < kMaxShowCursorCalls; ++i) {
        count = desktop.show_cursor(visible);
        if (visible ? count >= 0 : count < 0) return;
    }
    if (visible)
        logging::warn(kCursorLogTarget,
                      "[input:cursor] ShowCursor(true) did not reach visible state after bounded attempts last_count={}", count);
    else
        logging::warn(kCursorLogTarget,
                      "[input:cursor] ShowCursor(false) did not reach hidden state after bounded attempts last_count={}", count);
}

void DesktopPointer::set_cursor_visible(bool visible) { local_cursor_set_visible(desktop_, visible); }

Status DesktopPointer::move_cursor_absolute(double x, double y) {
    return input::move_cursor_absolute(desktop_, pointer_mapping(display_), x, y);
}

std::pair<std::int32_t, std::int32_t> DesktopPointer::pointer_to_os(double x, double y) {
    return input::pointer_to_os(pointer_mapping(display_), x, y);
}

std::optional<std::pair<std::int32_t, std::int32_t>> DesktopPointer::cursor_os_position() {
    auto p = desktop_.get_cursor_pos();
    if (!p) return std::nullopt;
    return std::pair{p->x, p->y};
}

}  // namespace korvane::input
