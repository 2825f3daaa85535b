#pragma once
// The stateful facilities of the user's session that the GUI program receives at start: window
// activation and ownership, the registry, and the notification area. The objects belong to whoever
// made them (sim::Shell here) and outlive the GUI's run; every pointer is set.
#include "win/notification_area.hpp"
#include "win/registry.hpp"
#include "win/window_activation.hpp"

namespace korvane::win {

struct GuiPlatform {
    WindowActivation* activation = nullptr;
    Registry* registry = nullptr;
    NotificationArea* tray = nullptr;
};

}  // namespace korvane::win
