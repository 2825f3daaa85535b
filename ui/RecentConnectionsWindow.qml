// The recent-connections popup: a frameless card over the window with its heading and close button,
// and below them a scrolling stack of the machines that were removed from the layout, one row each
// with its Restore button. The window never acts itself; both buttons go to the application.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

ApplicationWindow {
    id: root
    required property RecentConnectionsWindowState app

    // The palette of this window's standard widgets (here the scroll bars).
    readonly property StylePaletteGlobal style_palette: StylePaletteGlobal {}

    title: app.recent_connections_text
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#ffffff"
    width: 300
    height: 320
    minimumWidth: 300
    minimumHeight: 180
    visible: false
    font.family: app.font_family || Qt.application.font.family
    Universal.theme: style_palette.dark ? Universal.Dark : Universal.Light
    Universal.accent: style_palette.accent

    onClosing: (close) => { close.accepted = app.close_requested() }

    Rectangle {
        objectName: "recentCard"
        width: root.width
        height: root.height
        color: "#ffffff"
        border.width: 1
        border.color: "#cfddef"
        radius: 8

        Label {
            objectName: "recentHeading"
            x: 16; y: 14; width: root.width - 58; height: 24
            text: root.app.recent_connections_text
            font.pixelSize: 13
            font.weight: 600
            color: "#142134"
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        ButtonControl {
            objectName: "recentCloseButton"
            x: root.width - 38; y: 10; width: 24; height: 24
            compact: true
            text: "x"
            onClicked: root.app.recent_connections_close()
        }

        Item {
            objectName: "recentListArea"
            x: 12; y: 48; width: root.width - 24; height: root.height - 60

            ScrollView {
                id: scroll
                objectName: "recentScroll"
                anchors.fill: parent
                contentWidth: availableWidth
                clip: true
                // Only the rows' texts are exposed, not the view around them.
                Accessible.ignored: true

                ColumnLayout {
                    objectName: "recentRowStack"
                    width: scroll.availableWidth
                    spacing: 6

                    Repeater {
                        model: root.app.rows
                        delegate: RecentConnectionRow {
                            required property var model
                            required property int index
                            app: root.app
                            row_data: model
                            row_index: index
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }
}
