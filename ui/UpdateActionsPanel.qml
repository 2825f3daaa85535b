// The in-window update notice over the whole canvas panel: the release notes with a close button, or,
// for a mandatory update, with the Open update button and no way to close it.
import QtQuick
import Korvane

Rectangle {
    id: panel

    required property MainWindowState app
    // The size of the canvas panel it covers.
    property real area_width: 0
    property real area_height: 0

    width: area_width
    height: area_height
    color: "#f8fbff"
    radius: 8

    // Takes every press that no link or button takes, so none reaches the canvas beneath.
    MouseArea {
        objectName: "updateActionsPressSink"
        width: panel.area_width
        height: panel.area_height
        acceptedButtons: Qt.AllButtons
    }

    Loader {
        objectName: "updateActionsCloseButtonLoader"
        active: !panel.app.update_required
        sourceComponent: Component {
            ButtonControl {
                objectName: "updateActionsCloseButton"
                x: panel.area_width - 46
                y: 16
                width: 30
                height: 30
                compact: true
                text: "x"
                onClicked: panel.app.close_update_notice_clicked()
            }
        }
    }

    UpdateReleaseNotes {
        objectName: "updateActionsNotes"
        app: panel.app
        x: 34
        y: 34
        width: panel.area_width - 68
        height: panel.area_height - (panel.app.update_required ? 112 : 68)
        font.pixelSize: 14
    }

    Loader {
        objectName: "openUpdateButtonLoader"
        active: panel.app.update_required
        sourceComponent: Component {
            ButtonControl {
                objectName: "openUpdateButton"
                x: panel.area_width - panel.app.recent_connections_button_width - 72
                y: panel.area_height - 58
                width: panel.app.recent_connections_button_width + 44
                height: 34
                compact: true
                primary: true
                text: panel.app.open_update_text
                onClicked: panel.app.open_update()
            }
        }
    }
}
