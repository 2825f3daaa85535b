// The invisible layer over the canvas panel while a secondary window is open. It lies over every
// other part of the panel, so nothing beneath gets a press while it exists.
import QtQuick
import Korvane

MouseArea {
    id: layer

    required property MainWindowState app

    acceptedButtons: Qt.AllButtons
    onPressed: (mouse) => {
        if (mouse.button !== Qt.LeftButton && mouse.button !== Qt.RightButton) return
        // A modal-like dialog keeps its place: the press is swallowed and nothing closes.
        if (layer.app.manual_connect_open || layer.app.close_dialog_open || layer.app.about_open
                || layer.app.settings_open)
            return
        layer.app.close_popup_windows()
        layer.app.recent_connections_open = false
        layer.app.input_devices_open = false
    }
}
