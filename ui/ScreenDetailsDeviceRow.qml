// One keyboard or mouse of the details panel's device list. The row always keeps its 46 px slot in
// the list's layout, which drops invisible items: only its card is hidden while the device belongs to
// another machine than the selected one.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

Item {
    id: row

    required property MainWindowState app
    // The row's InputDeviceRowData record and its index in the model, both set by the repeater.
    property var row_data
    property int row_index

    readonly property string machine_id: row_data ? row_data.machine_id : ""
    readonly property bool shared: row_data ? row_data.shared : false

    objectName: "screenDetailsDeviceRow"
    Layout.minimumHeight: 46
    Layout.maximumHeight: 46
    Layout.preferredHeight: 46
    Layout.fillHeight: true
    implicitHeight: 46

    Rectangle {
        objectName: "deviceRowCard"
        visible: row.machine_id === row.app.selected_machine_device_id
        width: row.width
        height: 46
        color: "#f8fbff"
        border.width: 1
        border.color: "#e2ebf7"
        radius: 7

        Label {
            objectName: "deviceRowLabel"
            x: 12; width: row.width - 116; height: 46
            text: row.row_data ? row.row_data.device_name : ""
            font.pixelSize: 12
            color: "#475569"
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
        }

        // The row changes only when the application delivers a new record.
        ButtonControl {
            objectName: "deviceRowButton"
            x: row.width - 94; y: 8; width: 84; height: 30
            compact: true
            primary: row.shared
            text: row.shared ? row.app.shared_text : row.app.share_text
            onClicked: row.app.set_input_device_shared(row.machine_id, row.row_data.device_id, !row.shared)
        }
    }
}
