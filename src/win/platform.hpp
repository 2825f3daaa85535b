#pragma once
// The stateful facilities of one machine as the code that uses them receives them: a bundle of
// references, handed down at construction (never reached through a global). The objects belong to
// whoever made the machine (sim::Machine here) and must outlive every part that was given them.
//
// The stateless seams (named mutex, data protection, DPI awareness, elevation, the computer name)
// stay free functions.
#include "win/clipboard_api.hpp"
#include "win/desktop_input.hpp"
#include "win/display.hpp"
#include "win/display_power.hpp"
#include "win/input_device_system.hpp"
#include "win/ole.hpp"
#include "win/screen_capture.hpp"
#include "win/window_system.hpp"

namespace korvane::win {

struct Platform {
    Display& display;
    DesktopInput& input;
    WindowSystem& windows;
    ClipboardApi& clipboard;
    OleClipboard& ole;
    ScreenCapture& capture;
    InputDeviceSystem& devices;
    DisplayPower& power;
};

}  // namespace korvane::win
