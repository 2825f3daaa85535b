// The centred update notice: a fixed 430 x 210 card in the middle of a translucent backdrop over the
// screen-layout card. The window declares it and never creates it; it reads every value through the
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

    objectName: "centredUpdateNoticeBackdrop"
    width: window_width - 364
    height: card_height
    color: "#e8f5f9ff"

    // Takes the presses meant for what lies below the backdrop.
    MouseArea {
        width: backdrop.main_window.canvas_width
        height: backdrop.card_height
    }

    Rectangle {
        objectName: "centredUpdateNoticeCard"
        x: (backdrop.window_width - 364 - 430) / 2
        y: (backdrop.card_height - 210) / 2
        width: 430
        height: 210
        color: "#ffffff"
        border.width: 1
        border.color: "#cfddef"
        radius: 10

        Label {
            objectName: "centredUpdateNoticeTitle"
            x: 24; y: 22; width: 382; height: 28
            text: backdrop.app.update_required_text
            font.pixelSize: 18
            font.weight: 700
            color: "#142134"
        }

        Label {
            objectName: "centredUpdateNoticeBody"
            x: 24; y: 64; width: 382; height: 66
            text: backdrop.app.update_notes_text
            font.pixelSize: 13
            color: "#475569"
            wrapMode: Text.WordWrap
        }

        Label {
            objectName: "centredUpdateNoticeLink"
            x: 24; y: 138; width: 382; height: 22
            text: backdrop.app.update_url
            font.pixelSize: 12
            font.weight: 600
            color: "#2863e6"

            MouseArea {
                objectName: "centredUpdateNoticeLinkArea"
                width: 382
                height: 22
                onClicked: backdrop.app.open_update()
            }
        }

        ButtonControl {
            objectName: "centredUpdateNoticeButton"
            x: 302; y: 162; width: 104; height: 30
            compact: true
            primary: true
            text: backdrop.app.open_update_text
            onClicked: backdrop.app.open_update()
        }
    }
}
