// The details of one machine of the layout: a column of machines on the left, the selected machine's
// name, address, sharing state and, while per-device control is on, its keyboards and mice on the
// right. The window declares it and never creates it. It keeps no state of its own: it reads the
// window's selected-machine values, writes them on a selection and passes sharing requests on.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: panel

    required property var main_window
    readonly property MainWindowState app: main_window.app

    component PaneText: Label {
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
    }

    objectName: "screenDetailsPanel"
    x: 206
    y: 70
    width: 720
    height: 410
    color: "#ffffff"
    border.width: 1
    border.color: "#acc2e0"
    radius: 2

    // Neither scrolls nor clips: rows past the ninth run over the panel's bottom edge.
    Rectangle {
        objectName: "screenDetailsMachineColumn"
        width: 220
        height: 410
        color: "#ffffff"

        Repeater {
            model: panel.app.screen_cards_model
            delegate: ScreenDetailsMachineRow {
                required property var model
                required property int index
                app: panel.app
                row_data: model
                row_index: index
            }
        }
    }

    Rectangle {
        objectName: "screenDetailsColumnDivider"
        x: 220
        width: 1
        height: 410
        color: "#cfe0f5"
    }

    Rectangle {
        id: pane
        objectName: "screenDetailsPane"
        x: 222
        width: 498
        height: 410
        color: "#ffffff"

        PaneText {
            objectName: "screenDetailsTitle"
            x: 16; y: 18; width: 466
            text: panel.app.selected_machine_name !== "" ? panel.app.selected_machine_name
                                                         : panel.app.this_device_text
            font.pixelSize: 18
            font.weight: 700
            color: "#142134"
        }

        PaneText {
            objectName: "screenDetailsSubtitle"
            x: 16; y: 46; width: 466
            text: panel.app.selected_machine_address + "  "
                  + (panel.app.selected_machine_online ? panel.app.online_text : panel.app.offline_text)
            font.pixelSize: 11
            color: "#64748b"
        }

        PaneText {
            objectName: "screenDetailsSettingLabel"
            x: 16; y: 84
            text: panel.app.input_sharing_setting_text
            font.pixelSize: 12
            font.weight: 600
            color: "#475569"
        }

        PaneText {
            objectName: "screenDetailsStateLine"
            x: 16; y: 106
            text: panel.app.current_state_text + ": "
                  + (panel.app.selected_machine_sharing ? panel.app.shared_text : panel.app.not_shared_text)
            font.pixelSize: 12
            font.weight: 600
            color: "#2863e6"
        }

        ButtonControl {
            objectName: "screenDetailsSharingButton"
            x: 368; y: 76; width: 110; height: 34
            compact: true
            primary: !panel.app.selected_machine_sharing
            secondary: panel.app.selected_machine_sharing
            text: panel.app.selected_machine_sharing ? panel.app.stop_sharing_text : panel.app.start_sharing_text
            onClicked: {
                const a = panel.app
                if (a.selected_machine_key === "") return
                a.set_machine_sharing(a.selected_machine_key, !a.selected_machine_sharing)
                // Read again: the handler may have written it.
                a.selected_machine_sharing = !a.selected_machine_sharing
            }
        }

        Loader {
            objectName: "screenDetailsDevicesDividerLoader"
            active: panel.app.input_device_control_enabled
            sourceComponent: Component {
                Rectangle {
                    objectName: "screenDetailsDevicesDivider"
                    x: 16; y: 132; width: 466; height: 1
                    color: "#dce8f6"
                }
            }
        }

        Loader {
            objectName: "screenDetailsDevicesTitleLoader"
            active: panel.app.input_device_control_enabled
            sourceComponent: Component {
                PaneText {
                    objectName: "screenDetailsDevicesTitle"
                    x: 16; y: 150
                    text: panel.app.input_devices_text
                    font.pixelSize: 12
                    font.weight: 600
                    color: "#64748b"
                }
            }
        }

        Loader {
            objectName: "screenDetailsDeviceListLoader"
            active: panel.app.input_device_control_enabled
            sourceComponent: Component {
                ScreenDetailsDeviceList {
                    x: 16; y: 178
                    app: panel.app
                }
            }
        }
    }
}
