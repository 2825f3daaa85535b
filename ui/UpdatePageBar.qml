// The frame of the update notice page above the canvas: the release notes when the notice is not in a
// web view, and a dismiss button unless the update is mandatory. The application lays its web view
// over exactly this frame.
import QtQuick
import Korvane

Rectangle {
    id: frame
    objectName: "updatePageBar"

    required property MainWindowState app
    property real window_width: 0

    x: 352
    y: 12
    width: window_width - 364
    height: app.update_page_height
    color: "#f8fbff"
    border.width: 0.5
    border.color: "#cfddef"
    radius: 8
    // Qt Quick clips to the bounding rectangle only; no child reaches into the rounded corners.
    clip: true

    Loader {
        objectName: "updateReleaseNotesLoader"
        active: frame.app.update_notice_inline
        sourceComponent: Component {
            UpdateReleaseNotes {
                objectName: "updateReleaseNotes"
                app: frame.app
                x: 24
                y: 18
                width: frame.window_width - 440
                height: frame.app.update_page_height - 36
                font.pixelSize: 13
            }
        }
    }

    Loader {
        objectName: "updateDismissButtonLoader"
        active: !frame.app.update_required
        sourceComponent: Component {
            ButtonControl {
                objectName: "updateDismissButton"
                x: frame.window_width - 406
                y: 12
                width: 28
                height: 28
                compact: true
                text: "x"
                onClicked: frame.app.close_update_notice_clicked()
            }
        }
    }
}
