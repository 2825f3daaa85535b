// The share-name and password dialog. Its drawing is the dialog markup's business; this shell carries
// the fields, the texts and the two callbacks.
import QtQuick
import QtQuick.Controls.Basic
import Korvane

ApplicationWindow {
    id: root
    required property SettingsDialogState app

    title: app.title
    color: "#ffffff"
    width: 390
    height: 249
    visible: false
    font.family: app.font_family

    onClosing: (close) => { close.accepted = app.close_requested() }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6
        Text { text: root.app.heading_text; font.bold: true; font.pixelSize: 16 }
        Text { text: root.app.share_name_label }
        TextField {
            id: nameField
            objectName: "share_name_field"
            width: parent.width
            text: root.app.share_name
            onAccepted: root.app.settings_save(nameField.text, passwordField.text)
        }
        Text { text: root.app.password_label }
        TextField {
            id: passwordField
            objectName: "password_field"
            width: parent.width
            text: root.app.password
            placeholderText: root.app.password_placeholder
            echoMode: TextInput.Password
            onAccepted: root.app.settings_save(nameField.text, passwordField.text)
        }
        Text { text: root.app.hint_text; color: "#5b6b82"; width: parent.width; wrapMode: Text.WordWrap }
        Button {
            objectName: "save_button"
            text: root.app.save_text
            onClicked: root.app.settings_save(nameField.text, passwordField.text)
        }
    }
}
