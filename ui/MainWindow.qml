// The main window: title, background, default font, size limits, and the content row below the
// menu-bar row. Every value comes from the MainWindowState object; the markup only lays it out.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Korvane

ApplicationWindow {
    id: root

    required property MainWindowState app

    readonly property real window_width: width
    readonly property real content_height: contentRow.height

    title: app.window_title
    color: "#f5f9ff"
    font.family: app.font_family

    width: 882
    height: 648
    minimumWidth: 882
    minimumHeight: 648

    // A close request never closes the window: the application decides what it means.
    onClosing: (close) => {
        close.accepted = false
        app.main_window_close_requested()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The in-window menu bar's row: this platform has no native menu bar for the window.
        Item {
            id: menuBarRow
            objectName: "menuBarRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 0
        }

        Item {
            id: contentRow
            objectName: "contentRow"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                id: pageBackground
                anchors.fill: parent
                color: "#f5f9ff"
            }
        }
    }
}
