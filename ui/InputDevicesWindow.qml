// The input-devices popup: one machine's name, address and sharing state with its four buttons and,
// while per-device sharing is on, its keyboards and mice. Frameless and on top, it draws its own card
// and close button. The window itself never acts: every button goes out through a callback.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

ApplicationWindow {
    id: root
    required property InputDevicesWindowState app

    readonly property bool has_rows: app.device_rows !== null && device_count.count > 0

    title: app.display_name
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#ffffff"
    minimumWidth: 360
    width: 360
    minimumHeight: app.window_height
    height: app.window_height
    visible: false
    font.family: app.font_family || Qt.application.font.family

    onClosing: (close) => { close.accepted = app.close_requested() }

    // Counts the rows, so that the parts below follow a model that gains or loses rows too.
    Repeater {
        id: device_count
        model: root.app.device_rows
        delegate: Item {}
    }

    component TextLine: Label {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        elide: Text.ElideRight
    }

    Rectangle {
        id: card
        objectName: "inputDevicesCard"
        width: root.width
        height: root.height
        color: "#ffffff"
        border.width: 1
        border.color: "#cfddef"
        radius: 6

        TextLine {
            objectName: "inputDevicesHeading"
            x: 16; y: 16; width: root.width - 56; height: 24
            text: root.app.display_name
            font.pixelSize: 17
            font.weight: 700
            color: "#142134"
            verticalAlignment: Text.AlignVCenter
        }

        TextLine {
            objectName: "inputDevicesMachineLine"
            x: 16; y: 42; width: root.width - 56; height: 18
            text: root.app.address_text + "  " + (root.app.machine_online ? root.app.online_text : root.app.offline_text)
            font.pixelSize: 11
            color: "#64748b"
            verticalAlignment: Text.AlignVCenter
        }

        ButtonControl {
            objectName: "inputDevicesCloseButton"
            x: root.width - 40; y: 14; width: 24; height: 24
            text: "x"
            compact: true
            onClicked: root.app.input_devices_close()
        }

        TextLine {
            objectName: "inputDevicesSectionLabel"
            x: 16; y: 76; width: root.width - 32; height: 18
            text: root.app.input_sharing_setting_text
            font.pixelSize: 12
            font.weight: 600
            color: "#475569"
        }

        TextLine {
            objectName: "inputDevicesStateLine"
            x: 16; y: 100; width: root.width - 184; height: 22
            text: root.app.current_state_text + ": " + (root.app.machine_shared ? root.app.shared_text
                                                                                 : root.app.not_shared_text)
            font.pixelSize: 12
            font.weight: 600
            color: "#2863e6"
            verticalAlignment: Text.AlignVCenter
        }

        // The state line and the button switch at once; the core's report follows later.
        ButtonControl {
            objectName: "inputDevicesSharingButton"
            x: root.width - 158; y: 88; width: 96; height: 34
            text: root.app.machine_shared ? root.app.stop_sharing_text : root.app.start_sharing_text
            compact: true
            primary: !root.app.machine_shared
            secondary: root.app.machine_shared
            onClicked: {
                if (root.app.node_key === "") return
                const enabled = !root.app.machine_shared
                root.app.input_devices_set_machine_sharing(root.app.node_key, enabled)
                root.app.machine_shared = enabled
            }
        }

        ButtonControl {
            objectName: "inputDevicesRemoveButton"
            x: root.width - 54; y: 88; width: 38; height: 34
            text: root.app.remove_text
            compact: true
            onClicked: {
                if (root.app.node_key === "") return
                root.app.input_devices_remove(root.app.node_key)
                root.app.input_devices_close()
            }
        }

        ButtonControl {
            objectName: "inputDevicesScreenshotButton"
            x: 16; y: 126; width: 112; height: 30
            text: root.app.screenshot_text
            compact: true
            onClicked: {
                if (root.app.node_key === "") return
                root.app.input_devices_screenshot(root.app.node_key)
                root.app.input_devices_close()
            }
        }

        Loader {
            objectName: "InputDevicesDivider"
            active: root.app.device_sharing_enabled
            sourceComponent: Component {
                Rectangle {
                    objectName: "inputDevicesDivider"
                    x: 16; y: 168; width: root.width - 32; height: 1
                    color: "#e2ebf7"
                }
            }
        }

        Loader {
            objectName: "InputDevicesHeading"
            active: root.app.device_sharing_enabled
            sourceComponent: Component {
                TextLine {
                    objectName: "inputDevicesListHeading"
                    x: 16; y: 184; width: root.width - 32; height: 18
                    text: root.app.input_devices_text
                    font.pixelSize: 12
                    font.weight: 600
                    color: "#64748b"
                }
            }
        }

        Loader {
            objectName: "NoInputDevicesLabel"
            active: root.app.device_sharing_enabled && !root.has_rows
            sourceComponent: Component {
                TextLine {
                    objectName: "noInputDevicesLabel"
                    x: 16; y: 214; width: root.width - 32; height: 28
                    text: root.app.no_input_devices_text
                    font.pixelSize: 12
                    color: "#94a3b8"
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Loader {
            objectName: "InputDeviceToggleHost"
            active: root.app.device_sharing_enabled && !root.app.list_needs_scroll && root.has_rows
            sourceComponent: Component {
                InputDeviceToggleHost { app: root.app; window_width: root.width }
            }
        }

        Loader {
            objectName: "InputDeviceListPanel"
            active: root.app.device_sharing_enabled && root.app.list_needs_scroll && root.has_rows
            sourceComponent: Component {
                InputDeviceListPanel { app: root.app; window_width: root.width }
            }
        }
    }
}
