// The title-bar menu strip: five menu titles across the top of the main page. The window declares it
// and never creates it; it reads and writes every value through the window it is given.
import QtQuick
import Korvane

Rectangle {
    id: strip

    required property var main_window
    readonly property MainWindowState app: main_window.app

    // Hovering a title moves an open menu to it; with none of these three open it changes nothing.
    function switch_to(menu) {
        const a = strip.app
        if (!(a.file_menu_open || a.recent_connections_open || a.machines_menu_open)) return
        if (menu === "file") {
            a.file_menu_open = true
            a.recent_connections_open = false
            a.machines_menu_open = false
        } else if (menu === "recent") {
            a.recent_connections_open = true
            a.file_menu_open = false
            a.machines_menu_open = false
        } else {
            a.machines_menu_open = true
            a.file_menu_open = false
            a.recent_connections_open = false
        }
        a.input_devices_open = false
    }

    objectName: "titleMenuStrip"
    width: main_window.window_width
    height: 34
    color: "#ffffff"
    border.width: 0

    MenuStripItem {
        objectName: "fileMenuItem"
        x: 4; y: 2; width: 56
        text: strip.app.file_menu_text
        onHovered: strip.switch_to("file")
    }

    MenuStripItem {
        objectName: "recentMenuItem"
        x: 72; y: 2; width: 100
        text: strip.app.recent_menu_text
        onClicked: strip.app.show_recent_connections()
        onHovered: strip.switch_to("recent")
    }

    MenuStripItem {
        objectName: "sharingMenuItem"
        x: 184; y: 2; width: 70
        text: strip.app.sharing_menu_text
        onClicked: strip.app.toggle_sharing()
    }

    MenuStripItem {
        objectName: "machinesMenuItem"
        x: 274; y: 2; width: 70
        text: strip.app.machines_menu_text
        onHovered: strip.switch_to("machines")
    }

    MenuStripItem {
        objectName: "helpMenuItem"
        x: 362; y: 2; width: 64
        text: strip.app.help_menu_text
    }
}
