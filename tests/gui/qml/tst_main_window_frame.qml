import QtQuick
import QtQuick.Controls.Universal
import QtTest
import Korvane
import KorvaneTest

// The main window's frame: the regions of the content row and the canvas panel, the press catcher,
// the Recent Connections button, the conditional parts and the window's palette.
Item {
    id: scene
    width: 900
    height: 700

    MainWindowState { id: state }

    CallbackRecorder {
        id: recorder
        target: state
        watch: ["popup_anchor_x", "popup_anchor_y", "recent_connections_open", "input_devices_open",
                "manual_connect_open", "file_menu_open", "machines_menu_open"]
    }

    Component {
        id: windowComponent
        MainWindow { app: state }
    }

    TestCase {
        name: "MainWindowFrame"
        when: windowShown

        readonly property var flags: [
            "update_page_visible", "update_notice_inline", "update_webview_shown", "transfer_active",
            "permission_panel_visible", "recent_connections_open", "input_devices_open", "manual_connect_open",
            "close_dialog_open", "about_open", "settings_open", "file_menu_open", "machines_menu_open"]

        function init() {
            for (const f of flags) state[f] = false
            state.update_page_height = 100
            state.recent_connections_button_width = 82
            state.popup_anchor_x = 0
            state.popup_anchor_y = 0
            recorder.clear()
        }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function menuBarHeight(w) { return part(w, "menuBarLoader").height }

        // A shown window whose content row is `c` high.
        function shown(width, c) {
            let w = createTemporaryObject(windowComponent, scene)
            verify(w !== null)
            w.visible = true
            w.width = width
            w.height = c + menuBarHeight(w)
            tryCompare(w, "content_height", c)
            tryCompare(w, "window_width", width)
            return w
        }

        function rect(item) { return [item.x, item.y, item.width, item.height] }

        function test_regions_data() {
            return [
                {tag: "minimum", w: 882, c: 648, page: false},
                {tag: "1200 x 800", w: 1200, c: 800, page: false},
                {tag: "minimum, update page at 100", w: 882, c: 648, page: true},
                {tag: "1200 x 800, update page at 100", w: 1200, c: 800, page: true},
            ]
        }

        function test_regions(data) {
            state.update_page_visible = data.page
            let w = shown(data.w, data.c)
            const W = data.w, C = data.c
            const panelY = data.page ? 124 : 12
            const panelH = data.page ? C - 136 : C - 24
            compare(rect(part(w, "pageBackground")), [0, 0, W, C])
            compare(rect(part(w, "mainBackground")), [0, 0, W, C])
            compare(rect(part(w, "pressCatcher")), [0, 0, W, C])
            compare(rect(part(w, "leftColumn")), [12, 12, 328, C - 24])
            compare(rect(part(w, "canvasShadow")), [352, panelY + 8, W - 364, panelH - 8])
            compare(rect(part(w, "canvasPanel")), [352, panelY, W - 364, panelH])
            compare(rect(part(w, "canvasFrame")), [12, 12, W - 388, panelH - 24])
            compare(rect(part(w, "canvasHeading")), [24, 18, 140, 28])
            compare(rect(part(w, "recentConnectionsWrapper")), [0, 0, 0, 0])
            // The header keeps its distances from the panel's right edge: the button ends 20 px inside
            // it and the peer count 8 px left of the button.
            const button = part(w, "recentConnectionsButton")
            compare(rect(button), [W - 384 - 82, 20, 82, 30])
            compare(rect(part(w, "canvasPeerCount")), [W - 364 - 82 - 176, 20, 148, 28])
            compare((W - 364) - (button.x + button.width), 20)
            compare(button.x - (part(w, "canvasPeerCount").x + 148), 8)
            if (W === 882) {
                compare(part(w, "canvasPanel").width, 518)
                compare(part(w, "canvasFrame").width, 494)
            }
        }

        function test_a_wider_button_moves_the_header_left() {
            let w = shown(1200, 800)
            state.recent_connections_button_width = 120
            compare(rect(part(w, "recentConnectionsButton")), [1200 - 384 - 120, 20, 120, 30])
            compare(part(w, "canvasPeerCount").x, 1200 - 364 - 120 - 176)
        }

        function test_the_content_row_keeps_its_height_under_the_menu_bar() {
            let w = createTemporaryObject(windowComponent, scene)
            w.visible = true
            const bar = menuBarHeight(w)
            compare(w.minimumHeight, 648 + bar)
            compare(w.height, 648 + bar)
            tryCompare(w, "content_height", 648)
            compare(part(w, "contentRow").y, bar)
        }

        // Every press of the table, on the empty background between the column and the panel.
        function test_press_catcher_data() {
            const buttons = [{name: "left", b: Qt.LeftButton}, {name: "right", b: Qt.RightButton},
                             {name: "middle", b: Qt.MiddleButton}]
            const popups = ["", "recent_connections_open", "input_devices_open", "file_menu_open", "machines_menu_open"]
            const dialogs = ["", "manual_connect_open", "close_dialog_open", "about_open", "settings_open"]
            let rows = []
            for (const b of buttons)
                for (const p of popups)
                    for (const d of dialogs)
                        rows.push({tag: b.name + " " + (p || "no popup") + " " + (d || "no dialog"),
                                   button: b.b, popup: p, dialog: d,
                                   fires: b.b !== Qt.MiddleButton && p !== "" && d === ""})
            return rows
        }

        function test_press_catcher(data) {
            let w = shown(882, 648)
            if (data.popup) state[data.popup] = true
            if (data.dialog) state[data.dialog] = true
            const before = {}
            for (const f of flags) before[f] = state[f]
            const row = part(w, "contentRow")
            mousePress(row, 346, 300, data.button)
            mouseRelease(row, 346, 300, data.button)
            if (data.fires) {
                compare(recorder.names, ["close_popup_windows"])
                // The callback runs before the flags are cleared.
                compare(recorder.log[0].state[data.popup], true)
                for (const f of ["file_menu_open", "recent_connections_open", "machines_menu_open", "input_devices_open"])
                    compare(state[f], false, f)
            } else {
                compare(recorder.names, [])
                for (const f of flags) compare(state[f], before[f], f)
            }
        }

        function test_recent_connections_button_data() {
            return [
                {tag: "minimum", w: 882, page: false, anchorY: 66},
                {tag: "1200 wide", w: 1200, page: false, anchorY: 66},
                {tag: "update page at 100", w: 882, page: true, anchorY: 178},
            ]
        }

        function test_recent_connections_button(data) {
            state.update_page_visible = data.page
            let w = shown(data.w, 648)
            const button = part(w, "recentConnectionsButton")
            // The anchor is 4 px below the button's lower-left corner, in content-row coordinates.
            const corner = button.mapToItem(part(w, "contentRow"), 0, button.height)
            mouseClick(button, 10, 10)
            compare(recorder.names, ["close_popup_windows", "show_recent_connections"])
            compare(recorder.log[0].state.popup_anchor_x, data.w - 32 - 82)
            // While another window is open the popup dismiss layer lies over the button and takes the
            // press; the button's own steps are run directly to see what it clears.
            recorder.clear()
            state.recent_connections_open = false
            state.input_devices_open = true
            state.manual_connect_open = true
            button.clicked()
            compare(recorder.names, ["close_popup_windows", "show_recent_connections"])
            const atClose = recorder.log[0].state
            compare(atClose.popup_anchor_x, data.w - 32 - 82)
            compare(atClose.popup_anchor_x, corner.x)
            compare(atClose.popup_anchor_y, data.anchorY)
            compare(atClose.popup_anchor_y, corner.y + 4)
            compare([atClose.recent_connections_open, atClose.input_devices_open, atClose.manual_connect_open],
                    [false, true, true])
            const atShow = recorder.log[1].state
            compare([atShow.recent_connections_open, atShow.input_devices_open, atShow.manual_connect_open],
                    [true, false, false])
        }

        function test_a_pending_notice_takes_the_button_away_data() {
            return [{tag: "inline notice", flag: "update_notice_inline"},
                    {tag: "web view notice", flag: "update_webview_shown"}]
        }

        function test_a_pending_notice_takes_the_button_away(data) {
            let w = shown(882, 648)
            const button = part(w, "recentConnectionsButton")
            const at = button.mapToItem(part(w, "contentRow"), 10, 10)
            state[data.flag] = true
            mouseClick(part(w, "contentRow"), at.x, at.y)
            compare(recorder.names, [])
            compare(state.recent_connections_open, false)
            state[data.flag] = false
            mouseClick(part(w, "contentRow"), at.x, at.y)
            compare(recorder.names, ["close_popup_windows", "show_recent_connections"])
        }

        function test_live_parts_follow_their_conditions_data() {
            return [
                {tag: "transfer badge", loader: "transferBadgeLoader", flag: "transfer_active"},
                {tag: "update page bar", loader: "updatePageBarLoader", flag: "update_page_visible"},
                {tag: "update actions panel", loader: "updateActionsPanelLoader", flag: "update_notice_inline"},
                {tag: "permission panel", loader: "permissionPanelLoader", flag: "permission_panel_visible"},
                {tag: "dismiss layer, recent", loader: "popupDismissLayerLoader", flag: "recent_connections_open"},
                {tag: "dismiss layer, devices", loader: "popupDismissLayerLoader", flag: "input_devices_open"},
                {tag: "dismiss layer, manual", loader: "popupDismissLayerLoader", flag: "manual_connect_open"},
                {tag: "dismiss layer, close", loader: "popupDismissLayerLoader", flag: "close_dialog_open"},
                {tag: "dismiss layer, about", loader: "popupDismissLayerLoader", flag: "about_open"},
                {tag: "dismiss layer, settings", loader: "popupDismissLayerLoader", flag: "settings_open"},
            ]
        }

        function test_live_parts_follow_their_conditions(data) {
            let w = shown(882, 648)
            const loader = part(w, data.loader)
            const loads = createTemporaryObject(signalSpyComponent, scene, {target: loader, signalName: "loaded"})
            compare(loader.item, null)
            state[data.flag] = true
            verify(loader.item !== null)
            state[data.flag] = false
            compare(loader.item, null)
            state[data.flag] = true
            verify(loader.item !== null)
            compare(loads.count, 2)
        }

        function test_the_update_page_drops_the_actions_panel() {
            let w = shown(882, 648)
            const loader = part(w, "updateActionsPanelLoader")
            state.update_notice_inline = true
            verify(loader.item !== null)
            state.update_page_visible = true
            compare(loader.item, null)
            state.update_page_visible = false
            verify(loader.item !== null)
        }

        function test_the_menu_bar_row_is_always_loaded() {
            let w = shown(882, 648)
            verify(w.menu_bar_fallback_shown)
            verify(part(w, "menuBarLoader").item !== null)
        }

        function test_the_palette_follows_the_platform_scheme() {
            let w = shown(882, 648)
            compare(w.style_palette.dark, false)
            compare(String(w.style_palette.accent), "#005fb8")
            compare(w.Universal.theme, Universal.Light)
            TestPlatform.set_dark_palette(true)
            compare(w.style_palette.dark, true)
            compare(String(w.style_palette.accent), "#60cdff")
            compare(w.Universal.theme, Universal.Dark)
            compare(String(w.Universal.accent), "#60cdff")
            // The window's own colours stay fixed.
            compare(String(w.color), "#f5f9ff")
            TestPlatform.set_dark_palette(false)
            compare(w.style_palette.dark, false)
            compare(String(w.style_palette.accent), "#005fb8")
            compare(w.Universal.theme, Universal.Light)
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
