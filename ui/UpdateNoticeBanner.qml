// The full-card update notice: a card stretched over the screen-layout card with fixed margins, over an
// opaque backdrop. The window declares it and never creates it; it reads every value through the
// window it is given.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: backdrop

    required property var main_window
    readonly property MainWindowState app: main_window.app
    readonly property real window_width: main_window.window_width
    readonly property real card_height: main_window.canvas_height

    objectName: "fullUpdateNoticeBackdrop"
    width: window_width - 364
    height: card_height
    color: "#f5f9ff"

    // Takes the presses meant for what lies below the backdrop.
    MouseArea {
        width: backdrop.main_window.canvas_width
        height: backdrop.card_height
    }

    Rectangle {
        objectName: "fullUpdateNoticeCard"
        x: 28
        y: 28
        width: backdrop.window_width - 420
        height: backdrop.card_height - 56
        color: "#ffffff"
        border.width: 1
        border.color: "#cfddef"
        radius: 10

        Label {
            objectName: "fullUpdateNoticeTitle"
            x: 34; y: 34; width: backdrop.window_width - 488; height: 36
            text: backdrop.app.update_required_text
            font.pixelSize: 22
            font.weight: 700
            color: "#142134"
            verticalAlignment: Text.AlignVCenter
        }

        Rectangle {
            objectName: "fullUpdateNoticeRule"
            x: 34; y: 88; width: backdrop.window_width - 488; height: 1
            color: "#e2ebf7"
        }

        Label {
            objectName: "fullUpdateNoticeBody"
            x: 34; y: 112; width: backdrop.window_width - 488; height: backdrop.card_height - 302
            text: backdrop.app.update_notes_text
            font.pixelSize: 15
            color: "#475569"
            wrapMode: Text.WordWrap
        }

        Label {
            objectName: "fullUpdateNoticeLink"
            x: 34; y: backdrop.card_height - 160; width: backdrop.window_width - 488; height: 24
            text: backdrop.app.update_url
            font.pixelSize: 13
            font.weight: 600
            color: "#2863e6"
            verticalAlignment: Text.AlignVCenter

            MouseArea {
                objectName: "fullUpdateNoticeLinkArea"
                width: backdrop.window_width - 488
                height: 24
                onClicked: backdrop.app.open_update()
            }
        }

        // Right-aligned with the texts: the card width less 34 less the button's width.
        ButtonControl {
            objectName: "fullUpdateNoticeButton"
            x: backdrop.window_width - 498 - backdrop.app.recent_connections_button_width
            y: backdrop.card_height - 118
            width: backdrop.app.recent_connections_button_width + 44
            height: 34
            compact: true
            primary: true
            text: backdrop.app.open_update_text
            onClicked: backdrop.app.open_update()
        }
    }
}
