#pragma once
// Where this desktop has a notification area of its own, a real icon stands in for the simulated one:
// its clicks and menu choices go to the simulated notification area, which delivers them to the tray
// thread as the Windows shell would, so the tray thread stays the one source of tray events. The real
// icon (QSystemTrayIcon) lives on the UI thread only. UI thread only.
#include <QObject>

#include <memory>

#include "glent_app/gui_state.hpp"
#include "sim/shell/notification_area.hpp"

class QMenu;
class QSystemTrayIcon;

namespace korvane::glent_app {

class TrayBridge : public QObject {
public:
    // None when the desktop shows no tray icons.
    static std::unique_ptr<TrayBridge> create_if_available(sim::NotificationArea& area, std::shared_ptr<TrayHandle> tray);
    ~TrayBridge() override;

private:
    TrayBridge(sim::NotificationArea& area, std::shared_ptr<TrayHandle> tray);

    sim::NotificationArea& area_;
    std::shared_ptr<TrayHandle> tray_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace korvane::glent_app
