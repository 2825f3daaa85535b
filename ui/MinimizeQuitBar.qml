// The minimise-and-quit bar of the canvas panel; the window declares it and never creates it.
import QtQuick

Item {
}
