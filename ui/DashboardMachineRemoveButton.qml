// The Remove button of a remote machine's block, beside its sharing button.
import QtQuick
import Korvane

DashboardButton {
    id: button

    required property var machine_block

    objectName: "dashboardMachineRemoveButton"
    x: machine_block.width / 2 + 6
    y: machine_block.height - 38
    width: machine_block.width / 2 - 20
    height: 28
    text: machine_block.app.remove_text
    onClicked: machine_block.app.remove_machine(machine_block.node_key)
}
