// The gear of a screen card: a small framed button with a gear image, blue while the machine shares,
// grey otherwise. The image is exposed to assistive technology as an image without a name.
import QtQuick

Rectangle {
    id: button

    property bool active: false
    signal clicked()

    width: 24
    height: 24
    color: hit.containsMouse ? "#ffffff" : "#f8fbff"
    border.width: 1
    border.color: active ? "#2863e6" : "#cfddef"
    radius: 6

    Image {
        objectName: "gearIcon"
        x: 4.5
        y: 4.5
        width: 15
        height: 15
        source: button.active ? "qrc:/korvane/gear-active.svg" : "qrc:/korvane/gear-inactive.svg"
        Accessible.role: Accessible.Graphic
        Accessible.name: ""
    }

    MouseArea {
        id: hit
        objectName: "gearPointerArea"
        width: 24
        height: 24
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
