// The File menu's list, Minimize and Quit; each entry closes the File menu before its action. The
// window declares it and never creates it; it reads and writes every value through the window it is
// given.
import QtQuick
import Korvane

Rectangle {
    id: bar

    required property var main_window
    readonly property MainWindowState app: main_window.app

    objectName: "minimizeQuitBar"
    x: 32
    y: 34
    width: 190
    height: 86
    color: "#ffffff"
    border.width: 1
    border.color: "#cfddef"
    radius: 2

    MenuStripItem {
        objectName: "minimizeMenuItem"
        width: 190
        text: bar.app.minimize_text
        onClicked: {
            bar.app.file_menu_open = false
            bar.app.minimize_to_tray()
        }
    }

    Rectangle {
        objectName: "minimizeQuitDivider"
        x: 8; y: 42; width: 174; height: 1
        color: "#d9e5f3"
    }

    MenuStripItem {
        objectName: "quitMenuItem"
        y: 44
        width: 190
        text: bar.app.quit_text
        onClicked: {
            bar.app.file_menu_open = false
            bar.app.quit_app()
        }
    }
}
