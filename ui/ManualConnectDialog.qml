// The manual-connect dialog shell: the address field, the texts and the two callbacks.
import QtQuick
import QtQuick.Controls.Basic
import Korvane

ApplicationWindow {
    id: root
    required property ManualConnectDialogState app

    title: app.title
    color: "#ffffff"
    width: 380
    height: 147
    visible: false
    font.family: app.font_family

    onClosing: (close) => { close.accepted = app.close_requested() }

    function connect() {
        root.app.manual_connect_connect(addressField.text)
        root.app.manual_connect_close()
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        Text { text: root.app.heading_text; font.bold: true; font.pixelSize: 16 }
        TextField {
            id: addressField
            objectName: "address_field"
            width: parent.width
            text: root.app.address
            onAccepted: root.connect()
        }
        Row {
            spacing: 8
            Button { text: root.app.cancel_text; onClicked: root.app.manual_connect_close() }
            Button { objectName: "connect_button"; text: root.app.connect_text; onClicked: root.connect() }
        }
    }
}
