// The dashboard's list of machines removed from the layout, each with a Restore button. The card keeps
// 30 px above the left card's foot, so it moves with the page's height.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

Rectangle {
    id: list

    required property var dashboard
    readonly property MainWindowState app: dashboard.app

    objectName: "dashboardRecentList"
    x: 22
    y: dashboard.page_height - 286
    width: 276
    height: 118
    color: "#f8fbfe"
    border.width: 1
    border.color: "#d4e2ec"
    radius: 8

    Label {
        objectName: "dashboardRecentTitle"
        x: 14
        y: 10
        text: list.app.recent_connections_text
        font.pixelSize: 14
        font.weight: 600
        color: "#17212b"
    }

    ScrollView {
        id: view
        objectName: "dashboardRecentScroll"
        x: 10
        y: 34
        width: 256
        height: 74
        contentWidth: availableWidth
        contentHeight: Math.max(availableHeight, column.implicitHeight)
        clip: true

        ColumnLayout {
            id: column
            objectName: "dashboardRecentColumn"
            width: view.availableWidth
            spacing: 6

            Repeater {
                model: list.app.recent_connections_model
                delegate: DashboardRecentRow {
                    required property var model
                    required property int index
                    owner: list
                    row_data: model
                    row_index: index
                    viewport_width: view.availableWidth
                }
            }
        }
    }
}
