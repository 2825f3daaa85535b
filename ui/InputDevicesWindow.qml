// The input-devices popup shell: the chosen machine, its keyboards and mice, and its buttons.
import QtQuick
import QtQuick.Controls.Basic
import Korvane

ApplicationWindow {
    id: root
    required property InputDevicesWindowState app

    title: app.title
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#ffffff"
    width: 360
    height: app.window_height
    visible: false
    font.family: app.font_family

    onClosing: (close) => { close.accepted = app.close_requested() }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        Text { text: root.app.machine_name + "  " + root.app.machine_address; font.bold: true }
        Text { text: root.app.machine_online ? root.app.online_text : root.app.offline_text }
        Row {
            spacing: 6
            Button {
                text: root.app.machine_enabled ? root.app.stop_sharing_text : root.app.start_sharing_text
                onClicked: root.app.input_devices_set_machine_sharing(root.app.machine_key, !root.app.machine_enabled)
            }
            Button { text: root.app.remove_text; onClicked: root.app.input_devices_remove(root.app.machine_key) }
        }
        Text { text: root.app.heading_text; visible: root.app.list_visible }
        ListView {
            visible: root.app.list_visible
            width: parent.width
            height: root.app.list_area_height
            interactive: root.app.list_scrolls
            clip: true
            model: root.app.devices
            delegate: Text { text: model.device_name }
        }
    }
}
