#pragma once
// The router's reach into the desktop on this machine: the cursor's visibility through ShowCursor,
// and the warp as one absolute SendInput move.
#include "input/desktop_links.hpp"
#include "win/desktop_input.hpp"
#include "win/display.hpp"

namespace korvane::input {

// ShowCursor with the wanted value until the display counter reaches the wanted state (below 0
// hidden, 0 or above shown), at most 32 calls; a warning with the last counter when that is not enough.
void local_cursor_set_visible(win::DesktopInput& desktop, bool visible);

class DesktopPointer final : public LocalPointer {
public:
    DesktopPointer(win::DesktopInput& desktop, const win::Display& display) : desktop_(desktop), display_(display) {}

    void set_cursor_visible(bool visible) override;
    Status move_cursor_absolute(double x, double y) override;
    std::pair<std::int32_t, std::int32_t> pointer_to_os(double x, double y) override;
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_os_position() override;

private:
    win::DesktopInput& desktop_;
    const win::Display& display_;
};

}  // namespace korvane::input
