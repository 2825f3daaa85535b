// One vertical line of the canvas grid: line i of 13 at i/13 of the frame's width, the first on the
// frame's left edge. Its parent is the canvas's clip region, which has the frame's size.
import QtQuick

Rectangle {
    required property int index

    x: (parent ? parent.width : 0) * index / 13
    width: 1
    height: parent ? parent.height : 0
    color: "#dae7f6"
}
