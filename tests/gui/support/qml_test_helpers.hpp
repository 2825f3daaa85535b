#pragma once
// What the QML tests need beyond the markup: a recorder of every callback that the window fires, with
// the state of the moment, and a switch for the platform's light and dark palettes.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include "glent_app/dialog_states.hpp"
#include "glent_app/input_devices_window.hpp"
#include "glent_app/main_window.hpp"

namespace korvane::test {

// Installs a handler on every callback of `target`. Each call appends {name, args, state} to `log`,
// where state holds the `watch` properties as they are while the handler runs, then emits `called`,
// so a test can act as the application's handler would (its changes land before the firing element
// takes its next step).
class CallbackRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(korvane::glent_app::MainWindow* target READ target WRITE set_target NOTIFY targetChanged)
    // An input-devices window, whose five callbacks are recorded the same way (its properties are the
    // watched ones while no main window is the target).
    Q_PROPERTY(korvane::glent_app::InputDevicesWindowState* input_devices READ input_devices WRITE set_input_devices
                   NOTIFY targetChanged)
    Q_PROPERTY(QStringList watch MEMBER watch_ NOTIFY watchChanged)
    Q_PROPERTY(QVariantList log READ log NOTIFY logChanged)
    Q_PROPERTY(QStringList names READ names NOTIFY logChanged)

public:
    using QObject::QObject;

    glent_app::MainWindow* target() const { return target_; }
    void set_target(glent_app::MainWindow* target);
    glent_app::InputDevicesWindowState* input_devices() const { return input_devices_; }
    void set_input_devices(glent_app::InputDevicesWindowState* window);
    QVariantList log() const { return log_; }
    QStringList names() const;
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void targetChanged();
    void watchChanged();
    void logChanged();
    void called(const QString& name, const QVariantList& args);

private:
    template <class... A>
    void hook(glent_app::Callback<A...>& callback, const char* name);
    void record(const QString& name, const QVariantList& args);

    QPointer<glent_app::MainWindow> target_;
    QPointer<glent_app::InputDevicesWindowState> input_devices_;
    QStringList watch_;
    QVariantList log_;
};

// Sets the application palette to a light or a dark scheme, as a theme change of the platform does.
class TestPlatform : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void set_dark_palette(bool dark);
};

// Fills the window's row models from QML, as the application does from the status: each row a map
// under the row record's field names (absent fields keep their defaults), a card's "keyboards" and
// "mice" lists of device maps.
class TestRows : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void set_screen_cards(korvane::glent_app::MainWindow* window, const QVariantList& rows);
    Q_INVOKABLE void set_recent_connections(korvane::glent_app::MainWindow* window, const QVariantList& rows);
    Q_INVOKABLE void set_input_devices(korvane::glent_app::MainWindow* window, const QVariantList& rows);
    // Fills the input-devices window from the main window as its show handler does.
    Q_INVOKABLE void fill_input_devices_window(korvane::glent_app::MainWindow* window,
                                               korvane::glent_app::InputDevicesWindowState* devices);
};

// Records the callbacks that a secondary window's state fires: each call appends {name, args} to `log`.
class WindowCallbackRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* target READ target WRITE set_target NOTIFY targetChanged)
    Q_PROPERTY(QVariantList log READ log NOTIFY logChanged)

public:
    using QObject::QObject;

    QObject* target() const { return target_; }
    void set_target(QObject* target);
    QVariantList log() const { return log_; }
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void targetChanged();
    void logChanged();

private:
    template <class... A>
    void hook(glent_app::Callback<A...>& callback, const char* name);

    QPointer<QObject> target_;
    QVariantList log_;
};

// Registers them under the QML module KorvaneTest 1.0 (TestPlatform and TestRows as singletons).
void register_qml_test_helpers();

}  // namespace korvane::test
