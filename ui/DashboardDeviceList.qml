// The dashboard's keyboards and mice of every machine, one check-box row each, in a small card along
// the foot of the right card. Rows stand 36 px apart; from the second row on the list scrolls.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

Rectangle {
    id: list

    required property var dashboard
    readonly property MainWindowState app: dashboard.app

    objectName: "dashboardDeviceList"
    x: 24
    y: dashboard.page_height - 276
    width: dashboard.page_width - 452
    height: 110
    color: "#f8fbfe"
    border.width: 1
    border.color: "#d4e2ec"
    radius: 8

    Label {
        objectName: "dashboardDeviceTitle"
        x: 14
        y: 10
        text: list.app.input_devices_text
        font.pixelSize: 14
        font.weight: 600
        color: "#17212b"
    }

    ScrollView {
        id: view
        objectName: "dashboardDeviceScroll"
        x: 10
        y: 34
        width: list.dashboard.page_width - 472
        height: 66
        contentWidth: availableWidth
        contentHeight: Math.max(availableHeight, column.implicitHeight)
        clip: true

        ColumnLayout {
            id: column
            objectName: "dashboardDeviceColumn"
            width: view.availableWidth
            spacing: 4

            Repeater {
                model: list.app.input_devices_model
                delegate: DashboardDeviceRow {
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
