// One screen node on the dashboard's canvas: name, address and state, size, a Share/Stop button, a
// Remove button for other machines, and a drag area over all but the button row. It keeps no state:
// every look follows the row record, and every action goes to the window's callbacks.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: block

    required property var dashboard
    readonly property MainWindowState app: dashboard.app
    // The row's ScreenCardData record and its index in the model, both set by the repeater.
    property var row_data
    property int row_index

    readonly property string node_key: row_data ? row_data.key : ""
    readonly property bool shared: row_data ? row_data.enabled : false
    readonly property bool online: row_data ? row_data.online : false
    readonly property bool remote: row_data ? row_data.removable : false
    readonly property color accent: shared ? "#2b87d1" : "#cad8e2"

    // A single-line text of the block, cut at nothing and never wrapped.
    component BlockText: Label {
        x: 14
        width: block.width - 28
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    objectName: "dashboardMachineBlock"
    x: row_data ? row_data.x : 0
    y: row_data ? row_data.y : 0
    width: row_data ? row_data.width : 0
    height: row_data ? row_data.height : 0
    color: online ? "#ffffff" : "#f8fafb"
    border.width: 1
    border.color: accent
    radius: 8

    Rectangle {
        objectName: "dashboardMachineAccent"
        width: 5
        height: block.height
        color: block.accent
        radius: 8
    }

    BlockText {
        objectName: "dashboardMachineName"
        y: 12
        text: block.row_data ? block.row_data.name : ""
        font.pixelSize: 14
        font.weight: 600
        color: "#17212b"
    }

    BlockText {
        objectName: "dashboardMachineStatus"
        y: 37
        text: block.row_data ? block.row_data.address + "  " + block.row_data.state_text : ""
        font.pixelSize: 11
        color: block.online ? "#4b5d6a" : "#8998a3"
    }

    BlockText {
        objectName: "dashboardMachineSize"
        y: 58
        text: block.row_data ? block.row_data.size_text : ""
        font.pixelSize: 11
        color: "#697783"
    }

    // The block changes only when the application delivers a new record.
    DashboardButton {
        objectName: "dashboardMachineSharingButton"
        x: 14
        y: block.height - 38
        width: block.width / 2 - 20
        height: 28
        text: block.shared ? block.app.stop_text : block.app.share_text
        onClicked: block.app.set_machine_sharing(block.node_key, !block.shared)
    }

    Loader {
        objectName: "dashboardMachineRemoveLoader"
        active: block.remote
        sourceComponent: Component { DashboardMachineRemoveButton { machine_block: block } }
    }

    // Every button drags, and a release of any button drops: the displacement is the pointer's since
    // the press, in this area's own coordinates.
    MouseArea {
        objectName: "dashboardMachineDragArea"
        property real pressed_x: 0
        property real pressed_y: 0
        width: block.width
        height: block.height - 44
        acceptedButtons: Qt.AllButtons
        onPressed: (mouse) => {
            pressed_x = mouse.x
            pressed_y = mouse.y
        }
        onPositionChanged: (mouse) => block.app.screen_drag_moved(block.node_key, mouse.x - pressed_x,
                                                                  mouse.y - pressed_y)
        onReleased: (mouse) => block.app.screen_drag_dropped(block.node_key, mouse.x - pressed_x,
                                                             mouse.y - pressed_y)
    }
}
