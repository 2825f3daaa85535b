#include "glent_app/tray_bridge.hpp"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "win/tray/tray.hpp"

namespace korvane::glent_app {

std::unique_ptr<TrayBridge> TrayBridge::create_if_available(sim::NotificationArea& area, std::shared_ptr<TrayHandle> tray) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    return std::unique_ptr<TrayBridge>(new TrayBridge(area, std::move(tray)));
}

TrayBridge::TrayBridge(sim::NotificationArea& area, std::shared_ptr<TrayHandle> tray)
    : area_(area), tray_(std::move(tray)), menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/korvane/korvane-app-icon.png")))) {
    icon_->setToolTip(QStringLiteral("Korvane"));
    QAction* show = menu_->addAction(QString());
    menu_->addSeparator();
    QAction* quit = menu_->addAction(QString());
    // The texts the tray thread would show, read as the menu opens.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this, show, quit] {
        const auto [s, q] = tray_->labels();
        show->setText(QString::fromStdString(s));
        quit->setText(QString::fromStdString(q));
    });
    connect(show, &QAction::triggered, this, [this] { area_.right_click(win::tray::kMenuShow); });
    connect(quit, &QAction::triggered, this, [this] { area_.right_click(win::tray::kMenuQuit); });
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) area_.click();
        if (reason == QSystemTrayIcon::DoubleClick) area_.double_click();
    });
    icon_->setContextMenu(menu_.get());
    icon_->show();
}

TrayBridge::~TrayBridge() {
    icon_->hide();
    icon_.reset();
    menu_.reset();
}

}  // namespace korvane::glent_app
