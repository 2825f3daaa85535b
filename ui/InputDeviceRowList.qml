// A machine's keyboards and mice, one row per row of `rows` in model order, 46 high and 8 apart. A
// click on a row's button goes out through `device_toggled` with the wanted state.
import QtQuick
import QtQuick.Layouts
import Korvane

ColumnLayout {
    id: list

    property var rows: null
    property string share_text: "Share"
    property string shared_text: "Shared"
    property bool device_sharing_enabled: false

    // How many rows the list holds now.
    readonly property int count: repeater.count

    signal device_toggled(string machine_id, string device_id, bool shared)

    objectName: "inputDeviceRowList"
    spacing: 8

    Repeater {
        id: repeater
        model: list.rows
        delegate: InputDeviceRow {
            required property var model
            required property int index
            row_data: model
            row_index: index
            share_text: list.share_text
            shared_text: list.shared_text
            device_sharing_enabled: list.device_sharing_enabled
            Layout.fillWidth: true
            onDevice_toggled: (machine_id, device_id, shared) => list.device_toggled(machine_id, device_id, shared)
        }
    }
}
