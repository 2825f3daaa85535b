// One removed machine of the dashboard's recent list: its name and a Restore button that asks for it
// back. The list changes only when the application delivers new rows.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

Rectangle {
    id: row

    required property var owner
    // The row's RecentConnectionRowData record and its index in the model, both set by the repeater.
    property var row_data
    property int row_index
    property real viewport_width: 256

    objectName: "dashboardRecentRow"
    Layout.fillWidth: true
    Layout.minimumHeight: 34
    Layout.maximumHeight: 34
    Layout.preferredHeight: 34
    implicitHeight: 34
    color: "#ffffff"
    radius: 5

    Label {
        objectName: "dashboardRecentName"
        x: 8
        y: 8
        width: row.viewport_width - 90
        text: row.row_data ? row.row_data.name : ""
        font.pixelSize: 12
        color: "#344956"
    }

    DashboardButton {
        objectName: "dashboardRestoreButton"
        x: row.viewport_width - 76
        y: 4
        width: 68
        height: 26
        text: row.owner.app.restore_text
        onClicked: row.owner.app.restore_machine(row.row_data.node_key)
    }
}
