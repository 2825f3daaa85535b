// One vertical line of the canvas grid.
import QtQuick

Item {
}
