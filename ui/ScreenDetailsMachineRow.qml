// One machine of the details panel's column, placed by its index without a layout. Pointing at it or
// clicking it makes its machine the selected one.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: row

    required property MainWindowState app
    // The row's ScreenCardData record and its index in the model, both set by the repeater.
    property var row_data
    property int row_index

    readonly property string node_key: row_data ? row_data.key : ""

    // The seven writes, in this order.
    function select() {
        const a = row.app
        const d = row.row_data
        a.selected_machine_key = d.key
        a.selected_machine_device_id = d.device_id
        a.selected_machine_name = d.name
        a.selected_machine_address = d.address
        a.selected_machine_status_text = d.state_text
        a.selected_machine_sharing = d.enabled
        a.selected_machine_online = d.online
    }

    objectName: "screenDetailsMachineRow"
    y: row_index * 44
    width: 220
    height: 44
    color: node_key === app.selected_machine_key ? "#e1ecfa" : "#ffffff"

    // Neither wrapped nor shortened: a long name runs past its box.
    Label {
        objectName: "machineRowName"
        x: 14; y: 7; width: 186; height: 18
        text: row.row_data ? row.row_data.name : ""
        font.pixelSize: 12
        font.weight: 600
        color: row.row_data && row.row_data.enabled ? "#2863e6" : "#142134"
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
    }

    Label {
        objectName: "machineRowStatus"
        x: 14; y: 25; width: 186; height: 16
        text: row.row_data && row.row_data.online ? row.app.online_text : row.app.offline_text
        font.pixelSize: 11
        color: "#64748b"
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
    }

    Label {
        objectName: "machineRowChevron"
        x: 202; y: 14
        text: ">"
        font.pixelSize: 13
        color: "#8090a5"
    }

    MouseArea {
        objectName: "machineRowArea"
        width: 220
        height: 44
        hoverEnabled: true
        onClicked: row.select()
        onContainsMouseChanged: if (containsMouse) row.select()
    }
}
