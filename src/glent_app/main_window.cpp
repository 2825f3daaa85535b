#include "glent_app/main_window.hpp"

namespace korvane::glent_app {

MainWindow::MainWindow(QObject* parent)
    : QObject(parent),
      screen_cards_(new ScreenCardsModel(this)),
      input_devices_(new InputDevicesModel(this)),
      recent_connections_(new RecentConnectionsModel(this)) {}

}  // namespace korvane::glent_app
