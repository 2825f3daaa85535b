// One screen of the layout on the canvas: a framed card at the row's rectangle in the card area with
// the machine's name, address, size, state and sharing, a gear that opens its input devices and, on
// the current and the source screen, a role badge. While its machine is dragged the card is drawn
// shifted by the drag offset. Inside the card area the canvas's pointer area lies above every card, so
// the card's own pointer handling runs only where the card reaches beyond the card area.
//
// The row is read through `model`: the card's own x, y, width, height and enabled would shadow the
// roles of those names.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: card

    required property var model
    required property int index
    required property MainWindowState app
    // The card area's origin in the content row's coordinates.
    required property real origin_x
    required property real origin_y

    readonly property bool dragged: app.drag_active && app.drag_node_key === model.key
    readonly property bool badge_shown: model.is_current || model.is_source
    readonly property real badge_width: model.is_current ? app.current_badge_width : app.source_badge_width
    readonly property real state_text_width: badge_shown ? model.width - badge_width - 42 : model.width - 28
    readonly property color state_colour: model.enabled ? "#2863e6" : "#64748b"

    x: model.x + (dragged ? app.drag_offset_x : 0)
    y: model.y + (dragged ? app.drag_offset_y : 0)
    width: model.width
    height: model.height
    color: model.is_current ? "#eaf3ff" : model.online ? "#ffffff" : "#e5ecf5"
    border.width: 1
    border.color: model.is_current || model.online ? "#2863e6" : "#cfddef"
    radius: 6

    // Selects this card's machine, in the order the selection's readers expect.
    function select_machine() {
        app.selected_machine_key = model.key
        app.selected_machine_device_id = model.device_id
        app.selected_machine_name = model.name
        app.selected_machine_address = model.address
        app.selected_machine_status_text = model.state_text
        app.selected_machine_sharing = model.enabled
        app.selected_machine_online = model.online
    }

    function open_input_devices(anchor_x, anchor_y) {
        app.input_devices_anchor_x = anchor_x
        app.input_devices_anchor_y = anchor_y
        app.input_devices_open = true
        app.show_input_devices()
        app.file_menu_open = false
        app.recent_connections_open = false
        app.machines_menu_open = false
    }

    function end_drag() {
        app.drag_active = false
        app.drag_node_key = ""
        app.drag_offset_x = 0
        app.drag_offset_y = 0
    }

    MouseArea {
        id: cardPointer
        objectName: "cardPointerArea"
        width: card.model.width
        height: card.model.height
        acceptedButtons: Qt.AllButtons

        // Positions are taken relative to the row's resting rectangle, not to the card as drawn: the
        // card moves under the pointer during its own drag, and offsets measured against the moving
        // card would undo themselves at every step.
        property real press_x: 0
        property real press_y: 0
        function rest_x(mouse) { return mouse.x + card.x - card.model.x }
        function rest_y(mouse) { return mouse.y + card.y - card.model.y }

        onPressed: (mouse) => {
            const app = card.app
            if (mouse.button === Qt.LeftButton) {
                press_x = rest_x(mouse)
                press_y = rest_y(mouse)
                app.close_popup_windows()
                app.drag_active = true
                app.drag_node_key = card.model.key
                app.drag_offset_x = 0
                app.drag_offset_y = 0
                app.screen_drag_started(card.model.key)
            } else if (mouse.button === Qt.RightButton) {
                const px = rest_x(mouse), py = rest_y(mouse)
                card.end_drag()
                card.select_machine()
                card.open_input_devices(card.origin_x + card.model.x + px, card.origin_y + card.model.y + py)
            }
        }
        onPositionChanged: (mouse) => {
            if (!card.dragged)
                return
            card.app.drag_offset_x = rest_x(mouse) - press_x
            card.app.drag_offset_y = rest_y(mouse) - press_y
        }
        onReleased: (mouse) => {
            if (mouse.button !== Qt.LeftButton || !card.dragged)
                return
            const app = card.app
            app.drag_offset_x = rest_x(mouse) - press_x
            app.drag_offset_y = rest_y(mouse) - press_y
            app.screen_drag_dropped(card.model.key, app.drag_offset_x, app.drag_offset_y)
            card.end_drag()
        }
    }

    Label {
        objectName: "nameText"
        x: 14
        y: 10
        width: card.model.width - 58
        height: 20
        text: card.model.name
        font.family: card.app.font_family || Qt.application.font.family
        font.pixelSize: 12
        font.weight: 500
        color: "#142134"
        clip: true
    }

    ScreenCardGearButton {
        objectName: "gearButton"
        x: card.model.width - 38
        y: 8
        active: card.model.enabled
        onClicked: {
            card.select_machine()
            card.open_input_devices(card.origin_x + card.model.x + card.model.width + 8, card.origin_y + card.model.y + 8)
        }
    }

    Label {
        objectName: "addressText"
        x: 14
        y: 32
        width: card.model.width - 28
        height: 16
        text: card.model.address
        font.family: card.app.font_family || Qt.application.font.family
        font.pixelSize: 10
        color: "#64748b"
        clip: true
    }

    Label {
        objectName: "sizeText"
        x: 14
        y: 49
        width: card.model.width - 28
        height: 15
        text: card.model.size_text
        font.family: card.app.font_family || Qt.application.font.family
        font.pixelSize: 9
        color: "#64748b"
        clip: true
    }

    Label {
        objectName: "stateText"
        x: 14
        y: 68
        width: card.state_text_width
        height: 14
        text: !card.model.removable ? card.app.local_text
                                    : card.model.online ? card.app.online_text : card.app.offline_text
        font.family: card.app.font_family || Qt.application.font.family
        font.pixelSize: 10
        font.weight: 600
        color: card.state_colour
        clip: true
    }

    Label {
        objectName: "sharingText"
        x: 14
        y: 82
        width: card.state_text_width
        height: 14
        text: card.model.enabled ? card.app.shared_text : card.app.not_shared_text
        font.family: card.app.font_family || Qt.application.font.family
        font.pixelSize: 10
        font.weight: 600
        color: card.state_colour
        clip: true
    }

    // Its right edge 14 px inside the card's, its bottom edge 14 px above the card's.
    Loader {
        objectName: "roleBadgeLoader"
        x: card.model.width - card.badge_width - 14
        y: card.model.height - 36
        active: card.badge_shown
        sourceComponent: Component {
            ScreenCardRoleBadge {
                app: card.app
                current: card.model.is_current
                badge_width: card.badge_width
            }
        }
    }
}
