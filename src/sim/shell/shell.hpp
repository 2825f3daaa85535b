#pragma once
// The simulated Windows session of the GUI program: its windows' activation, the user's registry and
// the notification area, handed to the GUI as a win::GuiPlatform. The program makes one from its
// environment; tests make their own and drive it.
#include "sim/shell/session_windows.hpp"
#include "win/gui_platform.hpp"

namespace korvane::sim {

class Shell {
public:
    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    win::GuiPlatform platform() { return win::GuiPlatform{&windows_}; }

    SessionWindows& windows() { return windows_; }

private:
    SessionWindows windows_;
};

}  // namespace korvane::sim
