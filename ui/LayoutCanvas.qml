// The screen-layout canvas in the canvas panel: the grid and one card per screen of the layout, in a
// clip region that cuts them at the frame's edges.
import QtQuick
import Korvane

Item {
    id: frame

    required property MainWindowState app

    Item {
        id: clipRegion
        width: frame.width
        height: frame.height

        Repeater {
            model: 13
            delegate: LayoutGridVerticalLine {}
        }

        Repeater {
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
                model: frame.app.screen_cards_model
                delegate: ScreenCard {}
            }
        }
    }
}
