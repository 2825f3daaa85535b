import QtQuick
import QtTest
import Korvane
import KorvaneTest

// The parts over the canvas panel and the update page's frame: the popup dismiss layer, the
// permission panel with its fix buttons, the update page bar and the in-window update notice.
Item {
    id: scene
    width: 1300
    height: 900

    MainWindowState { id: state }

    CallbackRecorder {
        id: recorder
        target: state
        watch: ["recent_connections_open", "input_devices_open"]
    }

    Component {
        id: windowComponent
        MainWindow { app: state }
    }

    TestCase {
        name: "CanvasPanels"
        when: windowShown

        readonly property var flags: [
            "update_page_visible", "update_notice_inline", "update_webview_shown", "update_required",
            "permission_panel_visible", "accessibility_button_visible", "input_monitoring_button_visible",
            "repair_button_visible", "firewall_button_visible", "recent_connections_open", "input_devices_open",
            "manual_connect_open", "close_dialog_open", "about_open", "settings_open", "file_menu_open",
            "machines_menu_open"]
        readonly property var permissionButtons: [
            {name: "permissionAccessibilityButton", flag: "accessibility_button_visible",
             text: "Accessibility", fires: "fix_accessibility"},
            {name: "permissionInputMonitoringButton", flag: "input_monitoring_button_visible",
             text: "Input Monitoring", fires: "fix_input_monitoring"},
            {name: "permissionRepairButton", flag: "repair_button_visible",
             text: "Repair Permissions", fires: "repair_permissions"},
            {name: "permissionFirewallButton", flag: "firewall_button_visible",
             text: "Firewall Settings", fires: "open_firewall_settings"}]
        readonly property string notesWithLink:
            '<p>Faster clipboard transfers. Read <a href="https://example.invalid/notes?a=1&amp;b=2">the '
            + 'full notes</a> before you update.</p>'

        function init() {
            for (const f of flags) state[f] = false
            state.update_page_height = 100
            state.permission_panel_height = 92
            state.recent_connections_button_width = 82
            state.accessibility_button_width = 100
            state.input_monitoring_button_width = 116
            state.repair_button_width = 116
            state.firewall_button_width = 112
            state.update_notes_styled = ""
            state.permission_text = ""
            state.font_family = ""
            state.accessibility_text = "Accessibility"
            state.input_monitoring_text = "Input Monitoring"
            state.repair_permissions_text = "Repair Permissions"
            state.firewall_settings_text = "Firewall Settings"
            state.open_update_text = "Open update"
            recorder.clear()
        }

        function find(root, name) { return findChild(root, name) }

        // The part that `root`'s Loader of that name holds (null while it holds none): a dropped part
        // may linger as a child until its deletion runs.
        function inner(root, name) {
            const loader = findChild(root, name + "Loader")
            verify(loader !== null, name + "Loader")
            return loader.item
        }

        function part(w, name) {
            const found = find(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function loaded(w, loaderName) { return part(w, loaderName).item }

        function shown(width, c) {
            let w = createTemporaryObject(windowComponent, scene)
            verify(w !== null)
            w.visible = true
            w.width = width
            w.height = c + part(w, "menuBarLoader").height
            tryCompare(w, "content_height", c)
            tryCompare(w, "window_width", width)
            return w
        }

        function rect(item) { return [item.x, item.y, item.width, item.height] }

        function allFlagsOf(names) { for (const n of names) state[n] = true }

        // Clicks (press and release) `button` at a point given in content-row coordinates.
        function clickAt(w, p, button) {
            const row = part(w, "contentRow")
            mousePress(row, p.x, p.y, button)
            mouseRelease(row, p.x, p.y, button)
        }

        function centreOf(w, item) {
            return item.mapToItem(part(w, "contentRow"), item.width / 2, item.height / 2)
        }

        // The first point of `notes` (in its own coordinates) over a link, scanning a 2 px grid.
        function linkPoint(notes) {
            for (let y = 1; y < notes.height; y += 2)
                for (let x = 1; x < notes.width; x += 2)
                    if (notes.linkAt(x, y) !== "") return Qt.point(x, y)
            return null
        }

        // A point of `notes` over text that is no link: left of the link on its line.
        function plainPoint(notes) {
            const l = linkPoint(notes)
            verify(l !== null)
            for (let x = 2; x < l.x; x += 2)
                if (notes.linkAt(x, l.y) === "") return Qt.point(x, l.y)
            return null
        }

        // --- popup dismiss layer ---

        function test_layer_follows_the_popup_and_dialog_flags_data() {
            return [
                {tag: "nothing open", flag: "", present: false},
                {tag: "file menu only", flag: "file_menu_open", present: false},
                {tag: "machines menu only", flag: "machines_menu_open", present: false},
                {tag: "recent connections", flag: "recent_connections_open", present: true},
                {tag: "input devices", flag: "input_devices_open", present: true},
                {tag: "manual connect", flag: "manual_connect_open", present: true},
                {tag: "close dialog", flag: "close_dialog_open", present: true},
                {tag: "about", flag: "about_open", present: true},
                {tag: "settings", flag: "settings_open", present: true},
            ]
        }

        function test_layer_follows_the_popup_and_dialog_flags(data) {
            let w = shown(882, 648)
            if (data.flag) state[data.flag] = true
            const layer = loaded(w, "popupDismissLayerLoader")
            compare(layer !== null, data.present)
            if (data.present) {
                // Over the whole canvas panel, on top of every other part of it.
                compare(rect(layer.parent), [0, 0, 518, 624])
                compare(rect(layer), [0, 0, 518, 624])
                compare(layer.cursorShape, Qt.ArrowCursor)
                compare(layer.acceptedButtons, Qt.AllButtons)
            }
        }

        // Every button, every lone popup and dialog, on the canvas and on a permission button.
        function test_layer_press_data() {
            const buttons = [{name: "left", b: Qt.LeftButton}, {name: "right", b: Qt.RightButton},
                             {name: "middle", b: Qt.MiddleButton}]
            const popups = ["", "recent_connections_open", "input_devices_open"]
            const dialogs = ["", "manual_connect_open", "close_dialog_open", "about_open", "settings_open"]
            let rows = []
            for (const b of buttons)
                for (const p of popups)
                    for (const d of dialogs)
                        for (const target of ["canvas", "permission button"]) {
                            const layer = p !== "" || d !== ""
                            let fires = []
                            if (layer && b.b !== Qt.MiddleButton && d === "") fires = ["close_popup_windows"]
                            else if (!layer && target === "canvas") fires = ["layout_pointer_pressed"]
                            else if (!layer && b.b === Qt.LeftButton) fires = ["fix_accessibility"]
                            rows.push({tag: b.name + " " + (p || "no popup") + " " + (d || "no dialog") + " on "
                                       + target, button: b.b, popup: p, dialog: d, target: target, fires: fires})
                        }
            return rows
        }

        function test_layer_press(data) {
            let w = shown(882, 648)
            state.permission_panel_visible = true
            state.accessibility_button_visible = true
            if (data.popup) state[data.popup] = true
            if (data.dialog) state[data.dialog] = true
            const at = data.target === "canvas" ? part(w, "canvasPanel").mapToItem(part(w, "contentRow"), 250, 200)
                                                : centreOf(w, part(w, "permissionAccessibilityButton"))
            clickAt(w, at, data.button)
            compare(recorder.names, data.fires)
            if (data.fires.length === 1 && data.fires[0] === "close_popup_windows") {
                // The callback runs while the flag still holds; both flags are clear afterwards and
                // the layer is gone with them.
                compare(recorder.log[0].state[data.popup], true)
                compare([state.recent_connections_open, state.input_devices_open], [false, false])
                compare(loaded(w, "popupDismissLayerLoader"), null)
            } else {
                if (data.popup) compare(state[data.popup], true)
                if (data.dialog) compare(state[data.dialog], true)
            }
        }

        function test_layer_clears_both_flags_and_ignores_moves_and_releases() {
            let w = shown(882, 648)
            state.recent_connections_open = true
            state.input_devices_open = true
            const row = part(w, "contentRow")
            const at = centreOf(w, part(w, "canvasPanel"))
            mouseMove(row, at.x, at.y)
            mouseRelease(row, at.x, at.y, Qt.LeftButton)
            compare(recorder.names, [])
            mousePress(row, at.x, at.y, Qt.RightButton)
            compare(recorder.names, ["close_popup_windows"])
            compare([recorder.log[0].state.recent_connections_open, recorder.log[0].state.input_devices_open],
                    [true, true])
            compare([state.recent_connections_open, state.input_devices_open], [false, false])
            mouseRelease(row, at.x, at.y, Qt.RightButton)
            compare(recorder.names, ["close_popup_windows"])
        }

        // --- permission panel ---

        function test_permission_panel_geometry_data() {
            let rows = []
            for (const size of [{w: 882, c: 648}, {w: 1200, c: 800}])
                for (const n of [74, 92, 190])
                    rows.push({tag: size.w + " x " + size.c + " N " + n, w: size.w, c: size.c, n: n})
            return rows
        }

        function test_permission_panel_geometry(data) {
            state.permission_panel_height = data.n
            state.permission_panel_visible = true
            let w = shown(data.w, data.c)
            const cw = data.w - 364, ch = data.c - 24
            const panel = loaded(w, "permissionPanelLoader")
            verify(panel !== null)
            compare(rect(panel), [24, ch - data.n - 24, cw - 48, data.n])
            compare(rect(find(panel, "permissionText")), [16, 12, cw - 80, data.n - 52])
            // The panel's foot lies 24 px above the canvas panel's.
            compare(panel.y + panel.height, ch - 24)
        }

        function test_permission_panel_places_every_flag_combination_data() {
            let rows = []
            for (let bits = 0; bits < 16; ++bits) {
                const on = [0, 1, 2, 3].map(i => (bits & (1 << i)) !== 0)
                rows.push({tag: permissionButtons.filter((b, i) => on[i]).map(b => b.text).join(" + ") || "none",
                           on: on})
            }
            return rows
        }

        function test_permission_panel_places_every_flag_combination(data) {
            state.permission_panel_visible = true
            permissionButtons.forEach((b, i) => state[b.flag] = data.on[i])
            let w = shown(882, 648)
            const panel = loaded(w, "permissionPanelLoader")
            const [a, m, r, f] = data.on
            const twoRows = (a || m) && (r || f)
            const n = 92, extra = twoRows ? 26 : 0
            // The box grows upward by the second row: its foot stays put.
            compare(rect(panel), [24, 624 - n - 24 - extra, 470, n + extra])
            compare(rect(find(panel, "permissionText")), [16, 12, 438, 40])
            const expected = [
                [16, n - 34, 100, 22],
                [a ? 124 : 16, n - 34, 116, 22],
                [16, n - 34 + extra, 116, 22],
                [r ? 140 : 16, n - 34 + extra, 112, 22]]
            let areas = []
            permissionButtons.forEach((b, i) => {
                const button = inner(panel, b.name)
                compare(button !== null, data.on[i], b.name)
                if (!button) return
                compare(rect(button), expected[i], b.name)
                compare(button.text, b.text)
                const hit = find(button, "permissionButtonHit")
                const p = hit.mapToItem(panel, 0, 0)
                areas.push({name: b.name, x: p.x, y: p.y, w: hit.width, h: hit.height})
            })
            for (const t of areas) {
                verify(t.x >= 0 && t.y >= 0 && t.x + t.w <= panel.width && t.y + t.h <= panel.height,
                       t.name + " inside the box")
                // The last row ends 12 px above the box's foot.
                verify(t.y + t.h <= panel.height - 12, t.name + " above the foot")
            }
            for (let i = 0; i < areas.length; ++i)
                for (let j = i + 1; j < areas.length; ++j) {
                    const p = areas[i], q = areas[j]
                    const apart = p.x + p.w <= q.x || q.x + q.w <= p.x || p.y + p.h <= q.y || q.y + q.h <= p.y
                    verify(apart, p.name + " and " + q.name + " do not intersect")
                }
        }

        function test_permission_buttons_each_fire_once_data() {
            return permissionButtons.map(b => ({tag: b.text, name: b.name, fires: b.fires}))
        }

        function test_permission_buttons_each_fire_once(data) {
            state.permission_panel_visible = true
            for (const b of permissionButtons) state[b.flag] = true
            let w = shown(882, 648)
            const button = inner(loaded(w, "permissionPanelLoader"), data.name)
            mouseClick(button, 6, 11)
            compare(recorder.names, [data.fires])
            // A press dragged off before its release is no click.
            recorder.clear()
            mousePress(button, 6, 11)
            mouseMove(button, 6, 60)
            mouseRelease(button, 6, 60)
            compare(recorder.names, [])
        }

        function test_permission_panel_without_flags_shows_its_text_only() {
            state.permission_text = "Input capture failed: access denied.\nFirewall rules are missing."
            state.permission_panel_visible = true
            let w = shown(882, 648)
            const panel = loaded(w, "permissionPanelLoader")
            for (const b of permissionButtons) compare(inner(panel, b.name), null, b.name)
            const text = find(panel, "permissionText")
            compare(text.text, state.permission_text)
            compare(text.wrapMode, Text.Wrap)
            compare(text.font.pixelSize, 12)
            compare(String(text.color), "#6d4a13")
            // Texts and widths are live: a language change relabels and moves the buttons at once.
            state.repair_button_visible = true
            state.firewall_button_visible = true
            state.repair_permissions_text = "Réparer"
            state.repair_button_width = 70
            compare(inner(panel, "permissionRepairButton").text, "Réparer")
            compare(inner(panel, "permissionFirewallButton").x, 94)
            state.permission_panel_visible = false
            compare(loaded(w, "permissionPanelLoader"), null)
        }

        // --- update page bar ---

        function test_bar_and_its_parts_follow_their_flags_data() {
            return [
                {tag: "no page", page: false, inline: true, required: false, bar: false},
                {tag: "page, web view", page: true, inline: false, required: false, bar: true},
                {tag: "page, inline notes", page: true, inline: true, required: false, bar: true},
                {tag: "page, inline, required", page: true, inline: true, required: true, bar: true},
                {tag: "page, web view, required", page: true, inline: false, required: true, bar: true},
            ]
        }

        function test_bar_and_its_parts_follow_their_flags(data) {
            state.update_page_visible = data.page
            state.update_notice_inline = data.inline
            state.update_required = data.required
            let w = shown(882, 648)
            const bar = loaded(w, "updatePageBarLoader")
            compare(bar !== null, data.bar)
            if (!bar) return
            compare(rect(bar), [352, 12, 518, 100])
            verify(bar.clip)
            compare(inner(bar, "updateReleaseNotes") !== null, data.inline)
            compare(inner(bar, "updateDismissButton") !== null, !data.required)
            // The parts come and go with their flags while the bar stays.
            state.update_required = !data.required
            compare(inner(bar, "updateDismissButton") !== null, data.required)
            state.update_notice_inline = !data.inline
            compare(inner(bar, "updateReleaseNotes") !== null, !data.inline)
        }

        function test_bar_geometry_data() {
            return [
                {tag: "882 wide, 100 high", w: 882, h: 100},
                {tag: "1200 wide, 240 high", w: 1200, h: 240},
                {tag: "882 wide, 36 high", w: 882, h: 36},
                {tag: "882 wide, 20 high", w: 882, h: 20},
            ]
        }

        function test_bar_geometry(data) {
            state.update_page_visible = true
            state.update_notice_inline = true
            state.update_page_height = data.h
            let w = shown(data.w, 700)
            const bar = loaded(w, "updatePageBarLoader")
            compare(rect(bar), [352, 12, data.w - 364, data.h])
            const notes = inner(bar, "updateReleaseNotes")
            // Not clamped: 36 px of page leaves the notes no height, less a negative one.
            compare(rect(notes), [24, 18, data.w - 440, data.h - 36])
            const button = inner(bar, "updateDismissButton")
            compare(rect(button), [data.w - 406, 12, 28, 28])
            compare(bar.width - (button.x + button.width), 14)
            compare(button.text, "x")
            verify(button.compact && !button.primary && !button.secondary)
            compare(notes.font.pixelSize, 13)
            // The canvas panel moves below the bar.
            compare(part(w, "canvasPanel").y, data.h + 24)
        }

        function test_bar_button_follows_the_right_edge() {
            state.update_page_visible = true
            let w = shown(882, 648)
            const button = inner(loaded(w, "updatePageBarLoader"), "updateDismissButton")
            w.width = 1100
            tryCompare(w, "window_width", 1100)
            compare(button.x, 1100 - 406)
            mouseClick(button, 14, 14)
            compare(recorder.names, ["close_update_notice_clicked"])
        }

        function test_notes_of_both_forms_hand_their_link_on_data() {
            return [{tag: "page bar", page: true}, {tag: "actions panel", page: false}]
        }

        function test_notes_of_both_forms_hand_their_link_on(data) {
            state.update_page_visible = data.page
            state.update_page_height = 160
            state.update_notice_inline = true
            state.update_notes_styled = notesWithLink
            state.font_family = "DejaVu Serif"
            let w = shown(1200, 700)
            const notes = data.page ? inner(loaded(w, "updatePageBarLoader"), "updateReleaseNotes")
                                    : find(loaded(w, "updateActionsPanelLoader"), "updateActionsNotes")
            verify(notes !== null)
            compare(notes.textFormat, Text.RichText)
            compare(notes.font.family, "DejaVu Serif")
            compare(String(notes.color), "#142134")
            compare(String(notes.linkColor), "#2863e6")
            verify(notes.clip)
            compare(notes.font.pixelSize, data.page ? 13 : 14)
            const onPlain = plainPoint(notes)
            verify(onPlain !== null)
            mouseClick(notes, onPlain.x, onPlain.y)
            compare(recorder.names, [])
            const onLink = linkPoint(notes)
            // A press, or a press with the right button, is no link click.
            mousePress(notes, onLink.x, onLink.y)
            compare(recorder.names, [])
            mouseRelease(notes, onLink.x, onLink.y)
            compare(recorder.names, ["open_link"])
            compare(recorder.log[0].args, ["https://example.invalid/notes?a=1&b=2"])
            mouseClick(notes, onLink.x, onLink.y, Qt.RightButton)
            compare(recorder.names, ["open_link"])
            // The pointer shows the hand over the link only.
            const cursor = find(notes, "linkCursorArea")
            mouseMove(notes, onLink.x, onLink.y)
            tryCompare(cursor, "cursorShape", Qt.PointingHandCursor)
            mouseMove(notes, onPlain.x, onPlain.y)
            tryCompare(cursor, "cursorShape", Qt.ArrowCursor)
            compare(cursor.acceptedButtons, Qt.NoButton)
        }

        // --- update actions panel ---

        function test_actions_panel_condition_data() {
            return [
                {tag: "nothing", inline: false, page: false, present: false},
                {tag: "inline", inline: true, page: false, present: true},
                {tag: "inline with the page", inline: true, page: true, present: false},
                {tag: "page only", inline: false, page: true, present: false},
            ]
        }

        function test_actions_panel_condition(data) {
            state.update_notice_inline = data.inline
            state.update_page_visible = data.page
            let w = shown(882, 648)
            compare(loaded(w, "updateActionsPanelLoader") !== null, data.present)
        }

        function test_actions_panel_button_by_required_data() {
            return [{tag: "optional", w: 882, c: 648, rcbw: 82}, {tag: "wide", w: 1200, c: 800, rcbw: 130}]
        }

        function test_actions_panel_button_by_required(data) {
            state.update_notice_inline = true
            state.recent_connections_button_width = data.rcbw
            state.open_update_text = "Open update"
            let w = shown(data.w, data.c)
            const cw = data.w - 364, ch = data.c - 24
            const panel = loaded(w, "updateActionsPanelLoader")
            compare(rect(panel), [0, 0, cw, ch])
            compare(panel.radius, 8)
            compare(rect(find(panel, "updateActionsNotes")), [34, 34, cw - 68, ch - 68])
            const close = inner(panel, "updateActionsCloseButton")
            compare(rect(close), [cw - 46, 16, 30, 30])
            verify(close.compact && !close.primary)
            compare(close.text, "x")
            compare(inner(panel, "openUpdateButton"), null)
            mouseClick(close, 15, 15)
            compare(recorder.names, ["close_update_notice_clicked"])

            recorder.clear()
            state.update_required = true
            compare(inner(panel, "updateActionsCloseButton"), null)
            const open = inner(panel, "openUpdateButton")
            compare(rect(open), [cw - data.rcbw - 72, ch - 58, data.rcbw + 44, 34])
            verify(open.compact && open.primary)
            compare(open.text, "Open update")
            compare(rect(find(panel, "updateActionsNotes")), [34, 34, cw - 68, ch - 112])
            mouseClick(open, 10, 10)
            compare(recorder.names, ["open_update"])

            state.update_required = false
            verify(inner(panel, "updateActionsCloseButton") !== null)
            compare(inner(panel, "openUpdateButton"), null)
        }

        // The file menu leaves the window's press catcher on (it closes popups on any press that no
        // element takes) but raises no dismiss layer: a press that got past the panel would reach it.
        function test_actions_panel_swallows_presses_data() {
            return [
                {tag: "empty panel, left", on: "empty", button: Qt.LeftButton},
                {tag: "empty panel, right", on: "empty", button: Qt.RightButton},
                {tag: "empty panel, middle", on: "empty", button: Qt.MiddleButton},
                {tag: "plain text, left", on: "text", button: Qt.LeftButton},
                {tag: "plain text, right", on: "text", button: Qt.RightButton},
            ]
        }

        function test_actions_panel_swallows_presses(data) {
            state.update_notice_inline = true
            state.update_notes_styled = notesWithLink
            state.file_menu_open = true
            let w = shown(882, 648)
            const panel = loaded(w, "updateActionsPanelLoader")
            const notes = find(panel, "updateActionsNotes")
            const at = data.on === "empty" ? panel.mapToItem(part(w, "contentRow"), 250, 400)
                                           : notes.mapToItem(part(w, "contentRow"), plainPoint(notes).x,
                                                             plainPoint(notes).y)
            clickAt(w, at, data.button)
            compare(recorder.names, [])
            compare(state.file_menu_open, true)
        }

        function test_actions_panel_under_the_dismiss_layer_data() {
            return [{tag: "close button", on: "close"}, {tag: "link", on: "link"}, {tag: "open update", on: "open"}]
        }

        function test_actions_panel_under_the_dismiss_layer(data) {
            state.update_notice_inline = true
            state.update_notes_styled = notesWithLink
            state.update_required = data.on === "open"
            state.recent_connections_open = true
            let w = shown(882, 648)
            const panel = loaded(w, "updateActionsPanelLoader")
            let at
            if (data.on === "link") {
                const notes = find(panel, "updateActionsNotes")
                const l = linkPoint(notes)
                at = notes.mapToItem(part(w, "contentRow"), l.x, l.y)
            } else {
                at = centreOf(w, inner(panel, data.on === "close" ? "updateActionsCloseButton" : "openUpdateButton"))
            }
            clickAt(w, at, Qt.LeftButton)
            compare(recorder.names, ["close_popup_windows"])
            compare(state.recent_connections_open, false)
            verify(loaded(w, "updateActionsPanelLoader") !== null)
        }
    }
}
