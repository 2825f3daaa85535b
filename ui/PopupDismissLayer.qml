// The invisible layer over the canvas panel that closes the light-weight windows on a press.
import QtQuick

Item {
}
