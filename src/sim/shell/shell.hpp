#pragma once
// The simulated Windows session of the GUI program: its windows' activation, the user's registry and
// the notification area, handed to the GUI as a win::GuiPlatform. The program makes one from its
// environment; tests make their own and drive it.
#include "sim/shell/notification_area.hpp"
#include "sim/shell/session_windows.hpp"
#include "sim/shell/user_registry.hpp"
#include "win/gui_platform.hpp"

namespace korvane::sim {

class Shell {
public:
    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    win::GuiPlatform platform() { return win::GuiPlatform{&windows_, &registry_, &tray_}; }

    SessionWindows& windows() { return windows_; }
    UserRegistry& registry() { return registry_; }
    NotificationArea& tray() { return tray_; }

private:
    SessionWindows windows_;
    UserRegistry registry_;
    NotificationArea tray_;
};

}  // namespace korvane::sim
