// The close dialog: the question over Minimize, Quit and Cancel, at fixed places in the white area
// inset 8 px. No button is a default and the window handles no keys, so Enter and Escape do nothing.
// A caption wider than its button's fixed width (German at this machine's fonts) widens that button
// to the caption + 16, the row staying right-aligned with its 8 px gaps, so no caption is cut.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

ApplicationWindow {
    id: root
    required property CloseConfirmDialogState app

    // The palette of this window's standard widgets, made with the window before its items bind to it.
    readonly property StylePaletteGlobal style_palette: StylePaletteGlobal {}

    title: app.dialog_title
    color: "#ffffff"
    width: 390
    height: 133
    visible: false
    font.family: app.font_family || Qt.application.font.family
    Universal.theme: style_palette.dark ? Universal.Dark : Universal.Light
    Universal.accent: style_palette.accent

    onClosing: (close) => { close.accepted = app.close_requested() }

    // A caption's width in its button's font: never drawn, never exposed.
    component CaptionMeasure: Label {
        font.pixelSize: 11
        color: root.style_palette.foreground
        Accessible.ignored: true
    }

    Rectangle {
        id: area
        objectName: "area"
        anchors.fill: parent
        anchors.margins: 8
        color: "#ffffff"

        Label {
            objectName: "message"
            x: 22
            y: 12
            width: area.width - 44
            height: 36
            text: root.app.message_text
            color: "#64748b"
            font.pixelSize: 12
            font.weight: 500
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
        }

        Item {
            width: 0
            height: 0
            clip: true
            CaptionMeasure { id: minimizeMeasure; text: root.app.minimize_button_text; font.weight: 500 }
            CaptionMeasure { id: quitMeasure; text: root.app.quit_button_text; font.weight: 600 }
            CaptionMeasure { id: cancelMeasure; text: root.app.cancel_button_text; font.weight: 500 }
        }

        ButtonControl {
            id: minimizeButton
            objectName: "minimizeButton"
            x: quitButton.x - 8 - width
            y: area.height - 50
            width: Math.max(112, minimizeMeasure.implicitWidth + 16)
            height: 30
            text: root.app.minimize_button_text
            compact: true
            onClicked: root.app.close_dialog_minimize()
        }

        ButtonControl {
            id: quitButton
            objectName: "quitButton"
            x: cancelButton.x - 8 - width
            y: area.height - 50
            width: Math.max(74, quitMeasure.implicitWidth + 16)
            height: 30
            text: root.app.quit_button_text
            compact: true
            secondary: true
            onClicked: root.app.close_dialog_quit()
        }

        ButtonControl {
            id: cancelButton
            objectName: "cancelButton"
            x: area.width - 20 - width
            y: area.height - 50
            width: Math.max(66, cancelMeasure.implicitWidth + 16)
            height: 30
            text: root.app.cancel_button_text
            compact: true
            onClicked: root.app.close_dialog_cancel()
        }
    }
}
