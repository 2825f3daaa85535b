// One keyboard or mouse of the dashboard's device list: a check box for its sharing and the line
// machine / kind / name. A toggle asks for the new state; the row itself changes only when the
// application delivers a new record.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

Rectangle {
    id: row

    required property var owner
    // The row's InputDeviceRowData record and its index in the model, both set by the repeater.
    property var row_data
    property int row_index
    property real viewport_width: 0

    readonly property bool shared: row_data ? row_data.shared : false

    objectName: "dashboardDeviceRow"
    Layout.fillWidth: true
    Layout.minimumHeight: 32
    Layout.maximumHeight: 32
    Layout.preferredHeight: 32
    implicitHeight: 32
    color: "#ffffff"
    radius: 5

    CheckBox {
        id: box
        objectName: "dashboardDeviceCheck"
        x: 8
        y: 6
        width: 22
        height: 22
        padding: 0
        spacing: 0
        checked: row.shared
        // Return, and the accessible press or toggle, do what a click does: the style's box takes
        // only Space and clicks.
        function toggle_as_clicked() {
            box.toggle()
            box.toggled()
        }
        Keys.onReturnPressed: (event) => {
            event.accepted = true
            box.toggle_as_clicked()
        }
        Accessible.onPressAction: box.toggle_as_clicked()
        Accessible.onToggleAction: box.toggle_as_clicked()
        // The handler sees the flipped box; afterwards the box shows the record again, which the
        // toggle had unbound, so a refused request does not leave it showing the wish.
        onToggled: {
            row.owner.app.set_input_device_shared(row.row_data.machine_id, row.row_data.device_id, box.checked)
            box.checked = Qt.binding(() => row.shared)
        }
    }

    Label {
        objectName: "dashboardDeviceLabel"
        x: 36
        y: 5
        width: row.viewport_width - 48
        text: row.row_data ? row.row_data.machine_label + " / " + row.row_data.kind_label + " / "
                             + row.row_data.device_name
                           : ""
        font.pixelSize: 12
        color: "#344956"
    }
}
