// The dashboard's transfer badge: the running file transfer's title over its progress line, at a fixed
// place in the left card.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: badge

    required property var dashboard
    readonly property MainWindowState app: dashboard.app

    objectName: "dashboardTransferBadge"
    x: 22
    y: 536
    width: 276
    height: 64
    color: "#eef7ff"
    border.width: 1
    border.color: "#b8d9f2"
    radius: 8

    Label {
        objectName: "dashboardTransferTitle"
        x: 14
        y: 12
        width: 248
        text: badge.app.transfer_label_text
        font.pixelSize: 15
        font.weight: 700
        color: "#17212b"
    }

    Label {
        objectName: "dashboardTransferProgress"
        x: 14
        y: 36
        width: 248
        text: badge.app.transfer_text
        font.pixelSize: 12
        color: "#4b5d6a"
    }
}
