#pragma once
// The input capture of a running core, over this machine's desktop: the router reaches the desktop
// through the cursor and warp of local_pointer.hpp, and the screen is measured on the display.
#include <memory>

#include "input/capture.hpp"
#include "win/desktop_input.hpp"
#include "win/display.hpp"

namespace korvane::input {

struct CaptureSetup {
    Clock clock = system_clock();
    // Per-event input lines; the core passes the process's KORVANE_INPUT_TRACE switch.
    bool trace = false;
};

// The capture with a router over `layout` in its initial state and the route channel's sending end.
// The virtual screen's size and scale are measured on `display` now. The pointer and the focus guard
// that the router calls live as long as the capture; the desktop and the display must outlive it.
std::shared_ptr<InputCapture> make_input_capture(win::DesktopInput& desktop, const win::Display& display,
                                                 screen_layout::ScreenLayout layout, Sender<InputRouteItem> route_tx,
                                                 CaptureSetup setup = {});

}  // namespace korvane::input
