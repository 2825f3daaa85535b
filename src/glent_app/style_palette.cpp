#include "glent_app/style_palette.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace korvane::glent_app {

StylePaletteGlobal::StylePaletteGlobal(QObject* parent) : QObject(parent) {
    read_platform_palette();
    // A theme change reaches the application object as a palette change, after the new palette is in place.
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

StylePaletteGlobal::~StylePaletteGlobal() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool StylePaletteGlobal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        read_platform_palette();
    }
    return QObject::eventFilter(watched, event);
}

void StylePaletteGlobal::read_platform_palette() {
    const QPalette p = QGuiApplication::palette();
    const bool dark = p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
    const QColor accent(dark ? kDarkAccent : kLightAccent);
    const QColor foreground = p.color(QPalette::WindowText);
    const QColor border = p.color(QPalette::Mid);
    if (dark == dark_ && accent == accent_ && foreground == foreground_ && border == control_border_) return;
    dark_ = dark;
    accent_ = accent;
    foreground_ = foreground;
    control_border_ = border;
    Q_EMIT changed();
}

}  // namespace korvane::glent_app
