// The manual-connect dialog: the address field over Cancel and Connect, at fixed places in the white
// area inset 8 px. The address goes on as typed; checking it is the application's business.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

ApplicationWindow {
    id: root
    required property ManualConnectDialogState app

    // The palette of this window's standard widgets, made with the window before its items bind to it.
    readonly property StylePaletteGlobal style_palette: StylePaletteGlobal {}

    title: app.dialog_title
    color: "#ffffff"
    width: 380
    height: 147
    visible: false
    font.family: app.font_family || Qt.application.font.family
    Universal.theme: style_palette.dark ? Universal.Dark : Universal.Light
    Universal.accent: style_palette.accent

    onClosing: (close) => { close.accepted = app.close_requested() }

    // Enter in the field and Connect: the connection request, then the close.
    function submit() {
        root.app.manual_connect_connect(addressField.text)
        root.app.manual_connect_close()
    }

    Rectangle {
        id: area
        objectName: "area"
        anchors.fill: parent
        anchors.margins: 8
        color: "#ffffff"

        Label {
            objectName: "addressLabel"
            x: 22
            y: 12
            width: area.width - 44
            text: "IP / IP:port"
            color: "#64748b"
            font.pixelSize: 12
        }

        TextInputField {
            id: addressField
            objectName: "addressField"
            x: 22
            y: 30
            width: area.width - 44
            height: 32
            text: root.app.address
            placeholder: "192.168.8.10"
            // The typed text goes back to the state, so that the next showing's refill replaces it.
            onEdited: (value) => {
                root.app.address = value
                addressField.text = Qt.binding(() => root.app.address)
            }
            onAccepted: root.submit()
        }

        ButtonControl {
            objectName: "cancelButton"
            x: area.width - 200
            y: area.height - 50
            width: 82
            height: 30
            text: root.app.cancel_button_text
            compact: true
            onClicked: root.app.manual_connect_close()
        }

        ButtonControl {
            objectName: "connectButton"
            x: area.width - 106
            y: area.height - 50
            width: 86
            height: 30
            text: root.app.connect_button_text
            compact: true
            primary: true
            onClicked: root.submit()
        }
    }
}
