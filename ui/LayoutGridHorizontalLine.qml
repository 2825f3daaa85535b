// One horizontal line of the canvas grid: line i of 12 at i/12 of the frame's height, the first on the
// frame's top edge. Its parent is the canvas's clip region, which has the frame's size.
import QtQuick

Rectangle {
    required property int index

    y: (parent ? parent.height : 0) * index / 12
    width: parent ? parent.width : 0
    height: 1
    color: "#dae7f6"
}
