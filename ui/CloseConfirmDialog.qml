// The close dialog shell: minimise to the tray, quit, or cancel.
import QtQuick
import QtQuick.Controls.Basic
import Korvane

ApplicationWindow {
    id: root
    required property CloseConfirmDialogState app

    title: app.title
    color: "#ffffff"
    width: 390
    height: 133
    visible: false
    font.family: app.font_family

    onClosing: (close) => { close.accepted = app.close_requested() }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        Text { text: root.app.heading_text; font.bold: true; font.pixelSize: 16 }
        Text { text: root.app.message_text; width: parent.width; wrapMode: Text.WordWrap }
        Row {
            spacing: 8
            Button { text: root.app.minimize_text; onClicked: root.app.close_dialog_minimize() }
            Button { text: root.app.quit_text; onClicked: root.app.close_dialog_quit() }
            Button { text: root.app.cancel_text; onClicked: root.app.close_dialog_cancel() }
        }
    }
}
