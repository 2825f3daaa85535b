#pragma once
// The Qt side of the GUI program that every window shares: fonts, the QML engine with the program's
// own module, the main window's creation, and quitting on SIGTERM and SIGINT.
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

#include "glent_app/main_window.hpp"
#include "util/error.hpp"

class QSocketNotifier;

namespace korvane::glent_app {

// Before the QApplication exists: Chromium's flags (never any background requests of its own; no
// sandbox when running as root, where Chromium refuses to start with one) added to those that
// QTWEBENGINE_CHROMIUM_FLAGS already holds, and the web engine's own set-up.
void prepare_web_engine();

// The Windows font families the texts name, mapped to the families this machine has.
void insert_font_substitutions();

// The standard widgets' style, chosen before any markup is loaded: Universal, whose theme and accent
// each window binds to its own palette.
void use_controls_style();

// Adds the import path under which the program's QML module is embedded, and the accessibility
// interface that keeps password fields' texts from assistive technology.
void prepare_qml_engine(QQmlEngine& engine);

// Builds the main window from its markup around `state`, hidden. The error holds the engine's messages.
Result<std::unique_ptr<QQuickWindow>> create_main_window(QQmlEngine& engine, MainWindow& state);

// While alive, SIGTERM and SIGINT ask the application's event loop to quit, as quitting from the
// window does. One instance per process.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace korvane::glent_app
