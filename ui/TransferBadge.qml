// The transfer badge of the left column: the running file transfer's title over its progress line. Its
// place is fixed: at a low window it runs past the bottom edge rather than moving up.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: badge

    required property MainWindowState app

    x: 0
    y: 614
    width: 328
    height: 54
    color: "#edf5ff"
    border.color: "#bfdbfe"
    border.width: 1
    radius: 8

    // Each text is cut at its 292 px box, never wrapped or elided; its height is its natural height.
    Label {
        objectName: "transferTitle"
        x: 18
        y: 8
        width: 292
        text: badge.app.transfer_label_text
        font.pixelSize: 13
        font.weight: 600
        color: "#1e3a8a"
        clip: true
    }

    Label {
        objectName: "transferProgress"
        x: 18
        y: 30
        width: 292
        text: badge.app.transfer_text
        font.pixelSize: 12
        color: "#4b5d6a"
        clip: true
    }
}
