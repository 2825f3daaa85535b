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
    readonly property real canvas_y: app.update_page_visible ? app.update_page_height + 24 : 12
    readonly property real canvas_height: app.update_page_visible ? content_height - app.update_page_height - 36
                                                                  : content_height - 24
    readonly property real canvas_width: window_width - 364
    readonly property real canvas_shadow_y: app.update_page_visible ? app.update_page_height + 32 : 20
    readonly property real canvas_shadow_height: app.update_page_visible
                                                 ? content_height - app.update_page_height - 44
                                                 : content_height - 32
    readonly property real canvas_peer_count_x: window_width - 364 - app.recent_connections_button_width - 176
    readonly property bool no_update_notice: !app.update_webview_shown && !app.update_notice_inline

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
