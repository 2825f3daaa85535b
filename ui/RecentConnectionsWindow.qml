// The recent-connections popup shell: the main window's list of removed machines, each restorable.
import QtQuick
import QtQuick.Controls.Basic
import Korvane

ApplicationWindow {
    id: root
    required property RecentConnectionsWindowState app

    title: app.title
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#ffffff"
    width: 300
    height: 320
    visible: false
    font.family: app.font_family

    onClosing: (close) => { close.accepted = app.close_requested() }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        Text { text: root.app.heading_text; font.bold: true }
        Repeater {
            model: root.app.rows
            delegate: Row {
                required property string node_key
                required property string name
                required property string detail
                spacing: 6
                Text { text: name + "  " + detail; width: 200; elide: Text.ElideRight }
                Button { text: root.app.restore_text; onClicked: root.app.recent_connections_restore(node_key) }
            }
        }
    }
}
