// The device list placed straight in the input-devices window, while all its rows fit.
import QtQuick
import Korvane

InputDeviceRowList {
    id: host

    required property InputDevicesWindowState app
    property real window_width: 360

    objectName: "inputDeviceToggleHost"
    x: 16
    y: 210
    width: window_width - 32
    height: app.list_height
    rows: app.device_rows
    share_text: app.share_text
    shared_text: app.shared_text
    device_sharing_enabled: app.device_sharing_enabled
    onDevice_toggled: (machine_id, device_id, shared) => app.input_devices_set_device_shared(machine_id, device_id, shared)
}
