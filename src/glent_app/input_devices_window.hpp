#pragma once
// The input-devices popup's properties and callbacks: one machine of the screen layout with its
// keyboards and mice. The show handler fills every property anew at each showing, so nothing carries
// over from one machine to the next; the window's buttons decide when a callback fires (a machine
// button does nothing without a node key). UI thread only.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "glent_app/dialog_states.hpp"
#include "glent_app/list_models.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/placement.hpp"

namespace korvane::glent_app {

class InputDevicesWindowState : public DialogState {
    Q_OBJECT
    QML_NAMED_ELEMENT(InputDevicesWindowState)
public:
    explicit InputDevicesWindowState(QObject* parent = nullptr)
        : DialogState(parent), device_rows_(new InputDevicesModel(this)) {}

    KORVANE_PROPERTY(float, list_height, 130.0f)
    KORVANE_PROPERTY(bool, list_needs_scroll, false)
    // The machine's rows as a snapshot of the moment the window was filled: a new model object at every
    // showing, so the rows are rebuilt then and never in between.
    Q_PROPERTY(korvane::glent_app::InputDevicesModel* device_rows READ device_rows NOTIFY device_rowsChanged)
    KORVANE_PROPERTY(QString, current_state_text, QStringLiteral("Current state"))
    KORVANE_PROPERTY(QString, input_devices_text, QStringLiteral("Input Devices"))
    KORVANE_PROPERTY(QString, input_sharing_setting_text, QStringLiteral("Input sharing setting"))
    KORVANE_PROPERTY(QString, no_input_devices_text, QStringLiteral("No input devices"))
    KORVANE_PROPERTY(QString, not_shared_text, QStringLiteral("Not shared"))
    KORVANE_PROPERTY(QString, offline_text, QStringLiteral("Offline"))
    KORVANE_PROPERTY(QString, online_text, QStringLiteral("Online"))
    KORVANE_PROPERTY(QString, remove_text, QStringLiteral("Remove"))
    KORVANE_PROPERTY(QString, screenshot_text, QStringLiteral("Screenshot"))
    KORVANE_PROPERTY(QString, share_text, QStringLiteral("Share"))
    KORVANE_PROPERTY(QString, shared_text, QStringLiteral("Shared"))
    KORVANE_PROPERTY(QString, start_sharing_text, QStringLiteral("Start sharing"))
    KORVANE_PROPERTY(QString, stop_sharing_text, QStringLiteral("Stop sharing"))
    KORVANE_PROPERTY(float, window_height, 330.0f)
    KORVANE_PROPERTY(bool, machine_shared, false)
    KORVANE_PROPERTY(QString, address_text, QString())
    KORVANE_PROPERTY(QString, node_key, QString())
    KORVANE_PROPERTY(QString, display_name, QString())
    KORVANE_PROPERTY(bool, machine_online, false)
    KORVANE_PROPERTY(bool, device_sharing_enabled, false)

public:
    InputDevicesModel* device_rows() const { return device_rows_; }
    // Hands the window a new model with these rows. The old model goes once control returns to the
    // event loop: the views drop it as soon as they hear of the new one, but may still be inside a
    // call on it (a click handler of one of its rows) when this runs.
    void replace_device_rows(std::vector<InputDeviceRowData> rows);
    Q_SIGNAL void device_rowsChanged();

    Q_INVOKABLE void input_devices_close() { on_input_devices_close(); }
    Callback<> on_input_devices_close;
    Q_INVOKABLE void input_devices_remove(const QString& node_key) { on_input_devices_remove(node_key); }
    Callback<QString> on_input_devices_remove;
    Q_INVOKABLE void input_devices_screenshot(const QString& node_key) { on_input_devices_screenshot(node_key); }
    Callback<QString> on_input_devices_screenshot;
    Q_INVOKABLE void input_devices_set_machine_sharing(const QString& node_key, bool enabled) {
        on_input_devices_set_machine_sharing(node_key, enabled);
    }
    Callback<QString, bool> on_input_devices_set_machine_sharing;
    Q_INVOKABLE void input_devices_set_device_shared(const QString& machine_id, const QString& device_id, bool shared) {
        on_input_devices_set_device_shared(machine_id, device_id, shared);
    }
    Callback<QString, QString, bool> on_input_devices_set_device_shared;

private:
    InputDevicesModel* device_rows_;
};

// Fills the window for the machine selected in the main window, as its show handler does before it
// places and shows it: the selected machine's values, its rows of the main window's device list (model
// order kept), the flag and font of the main window, the sizes for those rows and every text but the
// screenshot caption. Returns the sizes.
InputDevicesGeometry fill_input_devices_window(const MainWindow& main, InputDevicesWindowState& window);

}  // namespace korvane::glent_app
