// The notice box along the foot of its area with the core's permission and firewall errors and up to
// four link-style fix buttons. The area's size is a parameter, so another page can place the same box.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: panel

    required property MainWindowState app
    // The size of the element that holds the box.
    property real area_width: 0
    property real area_height: 0

    // With a button of each pair shown, the repair pair takes a row of its own below the first, and
    // the box grows upward by that row so its bottom edge stays where it was: on one row the pairs,
    // both starting at x 16, would cover each other.
    readonly property bool two_rows: (app.accessibility_button_visible || app.input_monitoring_button_visible)
                                     && (app.repair_button_visible || app.firewall_button_visible)
    readonly property real extra_row: two_rows ? 26 : 0
    readonly property real first_row_y: app.permission_panel_height - 34
    readonly property real second_row_y: first_row_y + extra_row

    // A link-style text with a hit area over it: no hover, pressed or focus look, no keyboard use.
    component LinkButton: Label {
        id: link
        signal clicked()
        height: 22
        font.pixelSize: 12
        font.weight: 600
        color: "#2863e6"
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideNone
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        MouseArea {
            objectName: "permissionButtonHit"
            width: link.width
            height: 22
            onClicked: link.clicked()
        }
    }

    x: 24
    y: area_height - app.permission_panel_height - 24 - extra_row
    width: area_width - 48
    height: app.permission_panel_height + extra_row
    color: "#fff6e8"
    border.width: 1
    border.color: "#f2cf9b"
    radius: 8

    Label {
        objectName: "permissionText"
        x: 16
        y: 12
        width: panel.area_width - 80
        height: panel.app.permission_panel_height - 52
        text: panel.app.permission_text
        color: "#6d4a13"
        font.pixelSize: 12
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Loader {
        objectName: "permissionAccessibilityButtonLoader"
        active: panel.app.accessibility_button_visible
        sourceComponent: Component {
            LinkButton {
                objectName: "permissionAccessibilityButton"
                x: 16
                y: panel.first_row_y
                width: panel.app.accessibility_button_width
                text: panel.app.accessibility_text
                onClicked: panel.app.fix_accessibility()
            }
        }
    }

    Loader {
        objectName: "permissionInputMonitoringButtonLoader"
        active: panel.app.input_monitoring_button_visible
        sourceComponent: Component {
            LinkButton {
                objectName: "permissionInputMonitoringButton"
                x: panel.app.accessibility_button_visible ? panel.app.accessibility_button_width + 24 : 16
                y: panel.first_row_y
                width: panel.app.input_monitoring_button_width
                text: panel.app.input_monitoring_text
                onClicked: panel.app.fix_input_monitoring()
            }
        }
    }

    Loader {
        objectName: "permissionRepairButtonLoader"
        active: panel.app.repair_button_visible
        sourceComponent: Component {
            LinkButton {
                objectName: "permissionRepairButton"
                x: 16
                y: panel.second_row_y
                width: panel.app.repair_button_width
                text: panel.app.repair_permissions_text
                onClicked: panel.app.repair_permissions()
            }
        }
    }

    Loader {
        objectName: "permissionFirewallButtonLoader"
        active: panel.app.firewall_button_visible
        sourceComponent: Component {
            LinkButton {
                objectName: "permissionFirewallButton"
                x: panel.app.repair_button_visible ? panel.app.repair_button_width + 24 : 16
                y: panel.second_row_y
                width: panel.app.firewall_button_width
                text: panel.app.firewall_settings_text
                onClicked: panel.app.open_firewall_settings()
            }
        }
    }
}
