// The older all-in-one page: a header with the status and the window's buttons, a left card with this
// device, manual connect and the settings, and a right card with a canvas of machine blocks; the
// transfer badge, the recent list, the device list and the permission notice come and go with their
// window flags. The window declares it and never creates it. It keeps no state of its own: its fields
// and its language box are linked both ways to the window's values, and its actions read those values
// and fire the window's callbacks.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: page

    required property var main_window
    readonly property MainWindowState app: main_window.app
    readonly property real page_width: main_window.window_width
    readonly property real page_height: main_window.content_height

    component Heading: Label {
        font.pixelSize: 17
        font.weight: 600
        color: "#17212b"
    }

    objectName: "dashboardPage"
    width: page_width
    height: page_height
    color: "transparent"

    Rectangle {
        id: header
        objectName: "dashboardHeader"
        x: 28
        y: 26
        width: page.page_width - 56
        height: 62
        color: "#f7fbff"

        Label {
            objectName: "dashboardTitle"
            text: page.app.window_title
            font.pixelSize: 30
            font.weight: 600
            color: "#17212b"
        }

        Label {
            objectName: "dashboardStatus"
            x: 2
            y: 40
            text: page.app.status_text
            font.pixelSize: 14
            color: page.app.sharing_enabled ? "#1677c9" : "#697783"
        }

        DashboardButton {
            objectName: "dashboardSharingButton"
            x: header.width - 156
            y: 10
            width: 156
            height: 38
            text: page.app.sharing_button_text
            onClicked: page.app.toggle_sharing()
        }

        DashboardButton {
            objectName: "dashboardMinimizeButton"
            x: header.width - 384
            y: 10
            width: 104
            height: 38
            text: page.app.minimize_text
            onClicked: page.app.minimize_to_tray()
        }

        DashboardButton {
            objectName: "dashboardQuitButton"
            x: header.width - 270
            y: 10
            width: 104
            height: 38
            text: page.app.quit_text
            onClicked: page.app.quit_app()
        }
    }

    Rectangle {
        id: leftCard
        objectName: "dashboardLeftCard"
        x: 28
        y: 110
        width: 320
        height: page.page_height - 138
        color: "#ffffff"
        border.width: 1
        border.color: "#d4e2ec"
        radius: 8

        Heading {
            objectName: "dashboardDeviceHeading"
            x: 22
            y: 22
            text: page.app.this_device_text
        }

        Label {
            objectName: "dashboardDeviceDetails"
            x: 22
            y: 56
            width: 276
            height: 84
            text: page.app.local_machine_text
            font.pixelSize: 13
            color: "#4b5d6a"
            wrapMode: Text.NoWrap
        }

        Rectangle {
            objectName: "dashboardSeparator"
            x: 22
            y: 154
            width: 276
            height: 1
            color: "#e7eff5"
        }

        Heading {
            objectName: "dashboardManualConnectHeading"
            x: 22
            y: 178
            text: page.app.manual_connect_text
        }

        // The fields and the language box write the window's value first, then fire; the write undoes
        // the markup's binding, so it is bound again at once and the application's later writes keep
        // moving the control.
        TextInputField {
            id: addressField
            objectName: "dashboardAddressField"
            x: 22
            y: 216
            width: 276
            height: 38
            text: page.app.manual_connect_address
            placeholder: "IP or IP:port"
            onEdited: (value) => {
                page.app.manual_connect_address = value
                addressField.text = Qt.binding(() => page.app.manual_connect_address)
            }
            onAccepted: page.app.manual_connect_requested(page.app.manual_connect_address)
        }

        DashboardButton {
            objectName: "dashboardConnectButton"
            x: 22
            y: 266
            width: 276
            height: 38
            text: page.app.connect_text
            onClicked: page.app.manual_connect_requested(page.app.manual_connect_address)
        }

        Heading {
            objectName: "dashboardSettingsHeading"
            x: 22
            y: 328
            text: page.app.settings_text
        }

        Label {
            objectName: "dashboardLanguageLabel"
            x: 22
            y: 362
            width: 112
            height: 34
            text: page.app.language_text
            font.pixelSize: 13
            color: "#4b5d6a"
        }

        ComboBox {
            id: languageBox
            objectName: "dashboardLanguageBox"
            x: 134
            y: 354
            width: 164
            height: 34
            model: page.app.language_model
            currentIndex: page.app.language_index
            Accessible.name: displayText
            // The style draws the current text in a read-only text field, which would show up as a
            // second, editable-looking element.
            Component.onCompleted: contentItem.Accessible.ignored = true
            onActivated: (index) => {
                page.app.language_index = index
                languageBox.currentIndex = Qt.binding(() => page.app.language_index)
                page.app.select_language(languageBox.textAt(index))
            }
        }

        TextInputField {
            id: shareNameField
            objectName: "dashboardShareNameField"
            x: 22
            y: 402
            width: 276
            height: 34
            text: page.app.share_name
            placeholder: page.app.share_name_text
            onEdited: (value) => {
                page.app.share_name = value
                shareNameField.text = Qt.binding(() => page.app.share_name)
                page.app.share_settings_edited(page.app.share_name, page.app.share_password)
            }
            onAccepted: page.app.save_share_settings(page.app.share_name, page.app.share_password)
        }

        TextInputField {
            id: passwordField
            objectName: "dashboardPasswordField"
            x: 22
            y: 446
            width: 276
            height: 34
            password: true
            text: page.app.share_password
            placeholder: page.app.password_text
            onEdited: (value) => {
                page.app.share_password = value
                passwordField.text = Qt.binding(() => page.app.share_password)
                page.app.share_settings_edited(page.app.share_name, page.app.share_password)
            }
            onAccepted: page.app.save_share_settings(page.app.share_name, page.app.share_password)
        }

        DashboardButton {
            objectName: "dashboardSaveButton"
            x: 22
            y: 490
            width: 276
            height: 34
            text: page.app.save_settings_text
            onClicked: page.app.save_share_settings(page.app.share_name, page.app.share_password)
        }

        // The recent list comes later, so it is drawn over the badge where the two meet.
        Loader {
            objectName: "dashboardTransferBadgeLoader"
            active: page.app.transfer_active
            sourceComponent: Component { DashboardTransferBadge { dashboard: page } }
        }

        Loader {
            objectName: "dashboardRecentListLoader"
            active: page.app.has_recent_connections
            sourceComponent: Component { DashboardRecentList { dashboard: page } }
        }
    }

    Rectangle {
        id: rightCard
        objectName: "dashboardRightCard"
        x: 376
        y: 110
        width: page.page_width - 404
        height: page.page_height - 138
        color: "#ffffff"
        border.width: 1
        border.color: "#d4e2ec"
        radius: 8

        Heading {
            objectName: "dashboardLayoutHeading"
            x: 24
            y: 22
            text: page.app.screen_layout_text
        }

        Rectangle {
            id: canvasFrame
            objectName: "dashboardCanvasFrame"
            x: 24
            y: 58
            width: rightCard.width - 48
            height: rightCard.height - 92
            color: "#f3f8fc"
            radius: 6
            border.width: 0

            Rectangle {
                objectName: "dashboardCanvas"
                x: 18
                y: 18
                width: canvasFrame.width - 36
                height: canvasFrame.height - 36
                color: "#f3f8fc"

                Repeater {
                    model: page.app.screen_cards_model
                    delegate: DashboardMachineBlock {
                        required property var model
                        required property int index
                        dashboard: page
                        row_data: model
                        row_index: index
                    }
                }
            }
        }

        DashboardButton {
            objectName: "dashboardCompactButton"
            x: rightCard.width - 154
            y: 18
            width: 130
            height: 32
            text: page.app.compact_text
            onClicked: page.app.compact_screens()
        }

        Loader {
            objectName: "dashboardDeviceListLoader"
            active: page.app.input_devices_available
            sourceComponent: Component { DashboardDeviceList { dashboard: page } }
        }
    }

    Loader {
        objectName: "dashboardPermissionPanelLoader"
        active: page.app.permission_panel_visible
        sourceComponent: Component { DashboardPermissionPanel { dashboard: page } }
    }
}
