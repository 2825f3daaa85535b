// One horizontal line of the canvas grid.
import QtQuick

Item {
}
