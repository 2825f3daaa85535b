// One removed machine in the recent-connections list: its name, the first line of its description and
// a Restore button that hands the row's node key to the window's callback. The row is always 42 high;
// a description of several lines shows only its first.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

Rectangle {
    id: row

    required property RecentConnectionsWindowState app
    // The row's RecentConnectionRowData record and its index in the model, both set by the repeater.
    property var row_data
    property int row_index

    objectName: "recentConnectionRow"
    implicitHeight: 42
    Layout.preferredHeight: 42
    Layout.minimumHeight: 42
    Layout.maximumHeight: 42
    color: "#f8fbff"
    border.width: 1
    border.color: "#e2ebf7"
    radius: 6

    Label {
        objectName: "recentRowName"
        x: 10; y: 7; width: row.width - 86; height: 16
        text: row.row_data ? row.row_data.name : ""
        font.pixelSize: 12
        font.weight: 600
        color: "#334155"
        elide: Text.ElideRight
    }

    Label {
        objectName: "recentRowDetail"
        x: 10; y: 24; width: row.width - 86; height: 14
        text: row.row_data ? row.row_data.detail : ""
        font.pixelSize: 10
        color: "#8090a5"
        verticalAlignment: Text.AlignTop
        maximumLineCount: 1
        clip: true
    }

    ButtonControl {
        objectName: "recentRowRestore"
        x: row.width - 70; y: 8; width: 58; height: 26
        compact: true
        text: row.app.restore_text
        onClicked: row.app.recent_connections_restore(row.row_data ? row.row_data.node_key : "")
    }
}
