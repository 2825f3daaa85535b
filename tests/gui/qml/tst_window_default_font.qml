import QtQuick
import QtTest
import Korvane

// A secondary window whose font family is still empty draws in the toolkit's default face (an empty
// family would resolve to an arbitrary serif face), and takes the family once the application sets it.
Item {
    id: scene
    width: 400
    height: 300

    SettingsDialogState { id: settingsState }
    ManualConnectDialogState { id: manualState }
    CloseConfirmDialogState { id: closeState }
    AboutWindowState { id: aboutState }
    RecentConnectionsWindowState { id: recentState }
    InputDevicesWindowState { id: devicesState }

    Component { id: settingsWindow; SettingsDialog { app: settingsState } }
    Component { id: manualWindow; ManualConnectDialog { app: manualState } }
    Component { id: closeWindow; CloseConfirmDialog { app: closeState } }
    Component { id: aboutWindow; AboutWindow { app: aboutState } }
    Component { id: recentWindow; RecentConnectionsWindow { app: recentState } }
    Component { id: devicesWindow; InputDevicesWindow { app: devicesState } }

    TestCase {
        name: "WindowDefaultFont"
        when: windowShown

        function test_font_data() {
            return [{tag: "settings", component: settingsWindow, state: settingsState},
                    {tag: "manual connect", component: manualWindow, state: manualState},
                    {tag: "close", component: closeWindow, state: closeState},
                    {tag: "about", component: aboutWindow, state: aboutState},
                    {tag: "recent connections", component: recentWindow, state: recentState},
                    {tag: "input devices", component: devicesWindow, state: devicesState}]
        }

        function test_font(data) {
            data.state.font_family = ""
            let w = createTemporaryObject(data.component, scene)
            verify(w !== null)
            compare(w.font.family, Qt.application.font.family)
            data.state.font_family = "Segoe UI"
            compare(w.font.family, "Segoe UI")
            data.state.font_family = ""
        }
    }
}
