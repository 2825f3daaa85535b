// The in-window update notice over the canvas panel, with its close or open-update button.
import QtQuick

Item {
}
