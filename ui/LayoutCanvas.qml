// The screen-layout canvas in the canvas panel: a light frame with a grid, the fixed 500 x 380 card
// area centred in it with one card per row of the layout, and the pointer area over the card area.
// Grid and cards, a dragged card too, are cut off at the frame's edges; the card area itself does not
// clip, so a card reaching beyond it stays visible up to the frame.
import QtQuick
import Korvane

Rectangle {
    id: frame

    required property MainWindowState app
    // The window's width and the canvas panel's height.
    required property real window_width
    required property real canvas_height

    // Where the card area's top-left corner lies in the content row's coordinates, from the window's
    // size and the update page directly (the layout need not have settled yet).
    readonly property real origin_x: 364 + (window_width - 888) * 0.5
    readonly property real origin_y: (app.update_page_visible ? app.update_page_height + 36 : 24)
                                     + (canvas_height - 404) * 0.5

    width: window_width - 388
    height: canvas_height - 24
    color: "#eff6fd"

    Item {
        id: clipRegion
        objectName: "canvasClip"
        width: frame.width
        height: frame.height
        clip: true

        Repeater {
            objectName: "gridVerticalLines"
            model: 13
            delegate: LayoutGridVerticalLine {}
        }

        Repeater {
            objectName: "gridHorizontalLines"
            model: 12
            delegate: LayoutGridHorizontalLine {}
        }

        Item {
            id: cardArea
            objectName: "cardArea"
            x: (frame.width - 500) * 0.5
            y: (frame.height - 380) * 0.5
            width: 500
            height: 380

            Repeater {
                objectName: "cardRepeater"
                model: frame.app.screen_cards_model
                delegate: ScreenCard {
                    app: frame.app
                    origin_x: frame.origin_x
                    origin_y: frame.origin_y
                }
            }

            // Last in the card area, so above every card: inside the card area every press is the
            // canvas's, and the application's press handler decides what it means. After a press the
            // area keeps the pointer until the release, also outside the frame.
            MouseArea {
                id: pointerArea
                objectName: "canvasPointerArea"
                width: 500
                height: 380
                acceptedButtons: Qt.AllButtons

                property real press_x: 0
                property real press_y: 0

                onPressed: (mouse) => {
                    const app = frame.app
                    app.drag_active = false
                    app.drag_node_key = ""
                    app.drag_offset_x = 0
                    app.drag_offset_y = 0
                    press_x = mouse.x
                    press_y = mouse.y
                    app.layout_pointer_pressed(mouse.x, mouse.y, frame.origin_x + mouse.x, frame.origin_y + mouse.y,
                                               mouse.button === Qt.RightButton ? 2 : 1)
                    // The handler may have opened a machine's devices; showing them is the canvas's.
                    if (app.input_devices_open)
                        app.show_input_devices()
                }
                onPositionChanged: (mouse) => {
                    const app = frame.app
                    if (!app.drag_active)
                        return
                    app.drag_offset_x = mouse.x - press_x
                    app.drag_offset_y = mouse.y - press_y
                }
                onReleased: (mouse) => {
                    const app = frame.app
                    if (!app.drag_active)
                        return
                    app.drag_offset_x = mouse.x - press_x
                    app.drag_offset_y = mouse.y - press_y
                    app.screen_drag_dropped(app.drag_node_key, app.drag_offset_x, app.drag_offset_y)
                    app.drag_active = false
                    app.drag_node_key = ""
                    app.drag_offset_x = 0
                    app.drag_offset_y = 0
                }
            }
        }
    }
}
