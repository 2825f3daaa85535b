// One screen of the layout on the canvas.
import QtQuick

Item {
}
