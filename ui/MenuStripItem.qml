// A flat menu entry of the title strip and its File list: a label on a background that lightens while
// the pointer is over it. Its owner sets its place and width; it is 30 high.
import QtQuick
import QtQuick.Controls.Universal

Rectangle {
    id: item

    property string text: ""

    signal clicked()
    // Fired when the pointer enters the entry; leaving it fires nothing.
    signal hovered()

    height: 30
    color: hit.containsMouse ? "#f8fbff" : "#ffffff"

    Label {
        x: 8
        width: item.width - 16
        height: 30
        text: item.text
        font.pixelSize: 12
        color: "#142134"
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: hit
        width: item.width
        height: 30
        hoverEnabled: true
        onClicked: item.clicked()
        onContainsMouseChanged: if (containsMouse) item.hovered()
    }
}
