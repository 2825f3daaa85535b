// The selected machine's keyboards and mice in the details panel: a scroll view over one row per input
// device of every machine, 46 px each with 8 px between. Only the selected machine's rows are drawn;
// the others keep their slots.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

ScrollView {
    id: list

    required property MainWindowState app

    objectName: "screenDetailsDeviceList"
    width: 466
    height: 218
    contentWidth: availableWidth
    ScrollBar.vertical.width: 14
    ScrollBar.horizontal.height: 14

    ColumnLayout {
        objectName: "screenDetailsDeviceColumn"
        width: list.availableWidth
        spacing: 8

        Repeater {
            model: list.app.input_devices_model
            delegate: ScreenDetailsDeviceRow {
                required property var model
                required property int index
                app: list.app
                row_data: model
                row_index: index
                Layout.fillWidth: true
            }
        }
    }
}
