// The device list in a scroll view, while its rows are taller than the list area: the viewport is as
// wide as the visible area, so it scrolls only up and down.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Item {
    id: panel

    required property InputDevicesWindowState app
    property real window_width: 360

    // 46 per row and 8 between.
    readonly property real rows_height: list.count > 0 ? 54 * list.count - 8 : 0

    objectName: "inputDeviceListPanel"
    x: 16
    y: 210
    width: window_width - 32
    height: app.list_height

    ScrollView {
        id: view
        objectName: "inputDeviceScrollView"
        x: 0
        y: 0
        width: panel.width
        height: panel.height
        contentWidth: availableWidth
        contentHeight: Math.max(availableHeight, panel.rows_height)
        ScrollBar.vertical.objectName: "inputDeviceVerticalBar"
        ScrollBar.horizontal.objectName: "inputDeviceHorizontalBar"

        InputDeviceRowList {
            id: list
            objectName: "inputDeviceScrolledList"
            x: 0
            y: 0
            width: panel.window_width - 32
            height: view.contentHeight
            rows: panel.app.device_rows
            share_text: panel.app.share_text
            shared_text: panel.app.shared_text
            device_sharing_enabled: panel.app.device_sharing_enabled
            onDevice_toggled: (machine_id, device_id, shared) =>
                panel.app.input_devices_set_device_shared(machine_id, device_id, shared)
        }
    }
}
