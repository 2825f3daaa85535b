import QtQuick
import QtQuick.Controls.Universal
import QtTest
import Korvane
import KorvaneTest

// The older all-in-one page that the main window declares and never creates, made here on its own
// against a window stand-in that carries the state object and the window's two sizes: its geometry at
// two widths, its two-way links, the callbacks it fires, and its four optional parts.
Item {
    id: scene
    width: 1300
    height: 1000

    MainWindowState { id: state }

    // What the page reads of the window besides the state object.
    QtObject {
        id: win
        property MainWindowState app: state
        property real window_width: 882
        property real content_height: 648
    }

    CallbackRecorder {
        id: recorder
        target: state
        watch: ["manual_connect_address", "share_name", "share_password", "language_index"]
    }

    Rectangle { width: scene.width; height: scene.height; color: "#c8ced6" }

    Component { id: pageComponent; DashboardPage { main_window: win } }

    TestCase {
        name: "DashboardPage"
        when: windowShown

        readonly property var languages: ["English", "简体中文", "繁體中文", "日本語", "Français", "Deutsch"]
        readonly property var flags: ["transfer_active", "has_recent_connections", "input_devices_available",
                                      "permission_panel_visible", "accessibility_button_visible",
                                      "input_monitoring_button_visible", "repair_button_visible",
                                      "firewall_button_visible", "sharing_enabled"]

        function init() {
            win.window_width = 882
            win.content_height = 648
            for (const f of flags) state[f] = false
            state.language_model = languages
            state.language_index = 0
            state.manual_connect_address = ""
            state.share_name = ""
            state.share_password = ""
            state.permission_panel_height = 92
            state.permission_text = ""
            TestRows.set_screen_cards(state, [])
            TestRows.set_input_devices(state, [])
            TestRows.set_recent_connections(state, [])
            mouseMove(scene, scene.width - 2, scene.height - 2)
            recorder.clear()
        }

        function made() {
            const o = createTemporaryObject(pageComponent, scene)
            verify(o !== null)
            waitForRendering(o)
            return o
        }

        function part(root, name) {
            const found = findChild(root, name)
            verify(found !== null, name)
            return found
        }

        // Every item under `root` named `name`, the repeaters' delegates among them.
        function findChildren(root, name) {
            const out = []
            const walk = (o) => {
                if (o.objectName === name) out.push(o)
                for (let i = 0; o.children && i < o.children.length; ++i) walk(o.children[i])
            }
            walk(root)
            return out
        }

        function rect(root, item) {
            const p = item.mapToItem(root, 0, 0)
            return [p.x, p.y, item.width, item.height]
        }

        // The colour at (x, y) of `root`, channel by channel within 2 of 255.
        function compare_pixel(root, x, y, expected, what) {
            const p = root.mapToItem(scene, x, y)
            const c = grabImage(scene).pixel(Math.floor(p.x), Math.floor(p.y))
            const e = Qt.color(expected)
            const near = (a, b) => Math.abs(a - b) <= 2 / 255
            verify(near(c.r, e.r) && near(c.g, e.g) && near(c.b, e.b),
                   what + ": " + c + " at " + x + "," + y + ", expected " + expected)
        }

        function args_of(name) {
            return recorder.log.filter(e => e.name === name).map(e => e.args)
        }

        // Every fixed element of the page, with its rectangle in page coordinates as a function of the
        // page's width and height. Natural sizes are checked only by their origin.
        function layout(W, H) {
            const hx = 28, hy = 26, lx = 28, ly = 110, rx = 376, ry = 110
            return [
                ["dashboardHeader", [28, 26, W - 56, 62]],
                ["dashboardTitle", [hx, hy]],
                ["dashboardStatus", [hx + 2, hy + 40]],
                ["dashboardMinimizeButton", [hx + W - 56 - 384, hy + 10, 104, 38]],
                ["dashboardQuitButton", [hx + W - 56 - 270, hy + 10, 104, 38]],
                ["dashboardSharingButton", [hx + W - 56 - 156, hy + 10, 156, 38]],
                ["dashboardLeftCard", [28, 110, 320, H - 138]],
                ["dashboardDeviceHeading", [lx + 22, ly + 22]],
                ["dashboardDeviceDetails", [lx + 22, ly + 56, 276, 84]],
                ["dashboardSeparator", [lx + 22, ly + 154, 276, 1]],
                ["dashboardManualConnectHeading", [lx + 22, ly + 178]],
                ["dashboardAddressField", [lx + 22, ly + 216, 276, 38]],
                ["dashboardConnectButton", [lx + 22, ly + 266, 276, 38]],
                ["dashboardSettingsHeading", [lx + 22, ly + 328]],
                ["dashboardLanguageLabel", [lx + 22, ly + 362, 112, 34]],
                ["dashboardLanguageBox", [lx + 134, ly + 354, 164, 34]],
                ["dashboardShareNameField", [lx + 22, ly + 402, 276, 34]],
                ["dashboardPasswordField", [lx + 22, ly + 446, 276, 34]],
                ["dashboardSaveButton", [lx + 22, ly + 490, 276, 34]],
                ["dashboardRightCard", [376, 110, W - 404, H - 138]],
                ["dashboardLayoutHeading", [rx + 24, ry + 22]],
                ["dashboardCanvasFrame", [rx + 24, ry + 58, W - 452, H - 230]],
                ["dashboardCanvas", [rx + 42, ry + 76, W - 488, H - 266]],
                ["dashboardCompactButton", [rx + W - 558, ry + 18, 130, 32]],
            ]
        }

        function test_geometry_data() {
            return [{tag: "882x648", w: 882, h: 648}, {tag: "100 px wider", w: 982, h: 648},
                    {tag: "100 px taller", w: 882, h: 748}]
        }

        function test_geometry(data) {
            win.window_width = data.w
            win.content_height = data.h
            const p = made()
            compare(rect(p, p), [0, 0, data.w, data.h])
            compare(p.color.a, 0, "the page is transparent")
            for (const [name, r] of layout(data.w, data.h))
                compare(rect(p, part(p, name)).slice(0, r.length), r, name)
            compare(String(part(p, "dashboardHeader").color), "#f7fbff")
            for (const name of ["dashboardLeftCard", "dashboardRightCard"]) {
                const card = part(p, name)
                compare([String(card.color), card.border.width, String(card.border.color), card.radius],
                        ["#ffffff", 1, "#d4e2ec", 8], name)
            }
            const frame = part(p, "dashboardCanvasFrame")
            compare([String(frame.color), frame.radius, frame.border.width], ["#f3f8fc", 6, 0])
            compare(String(part(p, "dashboardCanvas").color), "#f3f8fc")
            compare(String(part(p, "dashboardSeparator").color), "#e7eff5")
            // With no rows and no flags the canvas holds no block and no optional part exists.
            compare(findChildren(p, "dashboardMachineBlock").length, 0)
            for (const l of ["dashboardTransferBadgeLoader", "dashboardRecentListLoader",
                             "dashboardDeviceListLoader", "dashboardPermissionPanelLoader"])
                compare(part(p, l).item, null, l)
            compare_pixel(part(p, "dashboardCanvas"), 40, 40, "#f3f8fc", "empty canvas")
        }

        // The texts with their defaults, fonts and colours; the status line's colour follows sharing.
        function test_texts_and_fonts() {
            const p = made()
            const rows = [
                ["dashboardTitle", "Korvane", 30, 600, "#17212b"],
                ["dashboardStatus", "Starting...", 14, 400, "#697783"],
                ["dashboardDeviceHeading", "This Device", 17, 600, "#17212b"],
                ["dashboardManualConnectHeading", "Manual Connect", 17, 600, "#17212b"],
                ["dashboardSettingsHeading", "Settings", 17, 600, "#17212b"],
                ["dashboardLayoutHeading", "Screen Layout", 17, 600, "#17212b"],
                ["dashboardLanguageLabel", "Language", 13, 400, "#4b5d6a"],
                ["dashboardDeviceDetails", "", 13, 400, "#4b5d6a"],
            ]
            for (const [name, text, size, weight, colour] of rows) {
                const t = part(p, name)
                compare([t.text, t.font.pixelSize, t.font.weight, String(t.color)], [text, size, weight, colour], name)
            }
            compare(part(p, "dashboardDeviceDetails").wrapMode, Text.NoWrap)
            for (const [name, text] of [["dashboardSharingButton", "Share Input"], ["dashboardMinimizeButton", "Minimize"],
                                        ["dashboardQuitButton", "Quit"], ["dashboardConnectButton", "Connect"],
                                        ["dashboardSaveButton", "Save Settings"], ["dashboardCompactButton", "Compact"]])
                compare(part(p, name).text, text, name)
            compare(part(p, "dashboardAddressField").placeholder, "IP or IP:port")
            compare(part(p, "dashboardShareNameField").placeholder, "Share name")
            compare(part(p, "dashboardPasswordField").placeholder, "Password")
            verify(part(p, "dashboardPasswordField").password)
            compare(part(p, "dashboardLanguageBox").model, languages)

            state.sharing_enabled = true
            compare(String(part(p, "dashboardStatus").color), "#1677c9")
            state.local_machine_text = "Studio\n10.0.0.1\n1920 x 1080"
            state.status_text = "Sharing with 2 machines"
            compare(part(p, "dashboardDeviceDetails").text, "Studio\n10.0.0.1\n1920 x 1080")
            compare(part(p, "dashboardStatus").text, "Sharing with 2 machines")
            state.local_machine_text = ""
            state.status_text = "Starting..."
        }

        function editor(p, name) { return part(part(p, name), "textInputFieldEditor") }

        // The window's values show at once in the page, and the page's edits change them; later writes
        // of the window keep moving the controls after an edit.
        function test_two_way_links() {
            state.manual_connect_address = "10.0.0.9"
            state.share_name = "office"
            state.share_password = "pw1"
            state.language_index = 3
            const p = made()
            const box = part(p, "dashboardLanguageBox")
            compare([editor(p, "dashboardAddressField").text, editor(p, "dashboardShareNameField").text,
                     editor(p, "dashboardPasswordField").text, box.currentIndex], ["10.0.0.9", "office", "pw1", 3])

            state.manual_connect_address = "10.0.0.10:19877"
            state.share_name = "lab"
            state.share_password = "pw2"
            state.language_index = 4
            compare([editor(p, "dashboardAddressField").text, editor(p, "dashboardShareNameField").text,
                     editor(p, "dashboardPasswordField").text, box.currentIndex],
                    ["10.0.0.10:19877", "lab", "pw2", 4])

            for (const [name, prop] of [["dashboardAddressField", "manual_connect_address"],
                                        ["dashboardShareNameField", "share_name"],
                                        ["dashboardPasswordField", "share_password"]]) {
                const e = editor(p, name)
                mouseClick(e, e.width - 40, e.height / 2)
                e.cursorPosition = e.length
                keyClick("z")
                compare(state[prop].slice(-1), "z", prop)
                state[prop] = "set-again"
                compare(e.text, "set-again", prop + " after an edit")
            }

            box.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(state.language_index, 5)
            state.language_index = 1
            compare(box.currentIndex, 1, "after a choice")
        }

        function test_events() {
            state.share_name = "office"
            state.share_password = "pw1"
            const p = made()

            // Connect with an empty address passes the empty text on.
            mouseClick(part(p, "dashboardConnectButton"))
            compare(args_of("manual_connect_requested"), [[""]])

            // One typed character: the new name with the unchanged password.
            const name = editor(p, "dashboardShareNameField")
            mouseClick(name, name.width - 40, name.height / 2)
            name.cursorPosition = name.length
            keyClick("s")
            compare(args_of("share_settings_edited"), [["offices", "pw1"]])

            // Return in the password field saves both texts; so do Return in the name field and Save.
            const password = editor(p, "dashboardPasswordField")
            mouseClick(password, 20, password.height / 2)
            keyClick(Qt.Key_Return)
            mouseClick(name, 20, name.height / 2)
            keyClick(Qt.Key_Return)
            mouseClick(part(p, "dashboardSaveButton"))
            compare(args_of("save_share_settings"), [["offices", "pw1"], ["offices", "pw1"], ["offices", "pw1"]])

            // Return in the address field connects to what the field shows, read from the window.
            const address = editor(p, "dashboardAddressField")
            mouseClick(address, 20, address.height / 2)
            keyClick("1")
            keyClick(Qt.Key_Return)
            compare(state.manual_connect_address, "1")
            compare(args_of("manual_connect_requested"), [[""], ["1"]])

            // The language box passes the entry's text, not its index.
            const box = part(p, "dashboardLanguageBox")
            mouseClick(box)
            tryVerify(() => box.popup.opened)
            const list = box.popup.contentItem
            tryVerify(() => list.itemAtIndex(4) !== null)
            mouseClick(list.itemAtIndex(4))
            compare(args_of("select_language"), [["Français"]])
            compare(recorder.log.filter(e => e.name === "select_language")[0].state.language_index, 4)

            recorder.clear()
            for (const b of ["dashboardCompactButton", "dashboardSharingButton", "dashboardMinimizeButton",
                             "dashboardQuitButton"])
                mouseClick(part(p, b))
            compare(recorder.names, ["compact_screens", "toggle_sharing", "minimize_to_tray", "quit_app"])
        }

        // A focused button clicks on Space and on Return, once each.
        function test_buttons_by_keyboard() {
            const p = made()
            const quit = part(p, "dashboardQuitButton")
            quit.forceActiveFocus(Qt.TabFocusReason)
            verify(quit.activeFocus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(recorder.names, ["quit_app", "quit_app"])
            verify(!quit.checkable)
        }

        function devices(n) {
            let out = []
            for (let i = 0; i < n; ++i)
                out.push({machine_id: "dev-" + (i >> 1), device_id: "in-" + i, machine_label: "Machine " + (i >> 1),
                          kind_label: i % 2 ? "Mouse" : "Keyboard", device_name: "Device " + i, shared: i % 2 === 0})
            return out
        }

        function test_device_list_data() {
            return [{tag: "1 row", n: 1, content: 66}, {tag: "2 rows", n: 2, content: 68},
                    {tag: "5 rows", n: 5, content: 176}]
        }

        function test_device_list(data) {
            TestRows.set_input_devices(state, devices(data.n))
            state.input_devices_available = true
            const p = made()
            const W = 882, H = 648
            const list = part(p, "dashboardDeviceList")
            compare(rect(part(p, "dashboardRightCard"), list), [24, H - 276, W - 452, 110])
            compare([String(list.color), list.border.width, String(list.border.color), list.radius],
                    ["#f8fbfe", 1, "#d4e2ec", 8])
            const title = part(list, "dashboardDeviceTitle")
            compare([rect(list, title).slice(0, 2), title.text, title.font.pixelSize, title.font.weight],
                    [[14, 10], "Input Devices", 14, 600])
            const view = part(list, "dashboardDeviceScroll")
            compare(rect(list, view), [10, 34, W - 472, 66])
            compare(view.contentHeight, data.content)
            compare(view.ScrollBar.vertical.size < 1, data.n > 1, "scrolls")

            const rows = findChildren(view, "dashboardDeviceRow").sort((a, b) => a.row_index - b.row_index)
            compare(rows.length, data.n)
            const column = part(view, "dashboardDeviceColumn")
            for (let i = 0; i < data.n; ++i) {
                const r = rows[i]
                compare(rect(column, r), [0, 36 * i, W - 472, 32], "row " + i)
                compare([String(r.color), r.radius], ["#ffffff", 5])
                compare(rect(r, part(r, "dashboardDeviceCheck")), [8, 6, 22, 22])
                const label = part(r, "dashboardDeviceLabel")
                compare(rect(r, label).slice(0, 3), [36, 5, W - 472 - 48])
                compare([label.text, label.font.pixelSize, String(label.color)],
                        ["Machine " + (i >> 1) + " / " + (i % 2 ? "Mouse" : "Keyboard") + " / Device " + i, 12, "#344956"])
                compare(part(r, "dashboardDeviceCheck").checked, i % 2 === 0)
            }

            // A click on the first row's box asks for its flipped state; the box goes on showing the record.
            const first = part(rows[0], "dashboardDeviceCheck")
            mouseClick(first)
            compare(args_of("set_input_device_shared"), [["dev-0", "in-0", false]])
            compare(first.checked, true)
            if (data.n > 1) {
                const second = part(rows[1], "dashboardDeviceCheck")
                second.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
                keyClick(Qt.Key_Return)
                compare(args_of("set_input_device_shared").slice(1), [["dev-0", "in-1", true], ["dev-0", "in-1", true]])
                // A new record moves the box.
                let changed = devices(data.n)
                changed[1].shared = true
                TestRows.set_input_devices(state, changed)
                compare(second.checked, true)
            }

            // Wider window: the card, the view and the rows follow.
            win.window_width = W + 100
            compare(rect(part(p, "dashboardRightCard"), list), [24, H - 276, W - 352, 110])
            compare(view.width, W - 372)
            compare(rows[0].width, W - 372)
        }

        readonly property var blocks: [
            {key: "local", name: "This Mac", address: "10.0.0.1", state_text: "online / shared", size_text: "1920 x 1080",
             x: 10, y: 10, width: 220, height: 130, enabled: true, online: true, removable: false},
            {key: "10.0.0.2:19877", name: "Studio", address: "10.0.0.2:19877", state_text: "online / stopped",
             size_text: "2560 x 1440", x: 250, y: 10, width: 200, height: 140, enabled: false, online: true, removable: true},
            {key: "10.0.0.3:19877", name: "Laptop", address: "10.0.0.3:19877", state_text: "offline / shared",
             size_text: "1366 x 768", x: 10, y: 160, width: 240, height: 120, enabled: true, online: false, removable: true},
        ]

        function test_machine_blocks_look() {
            TestRows.set_screen_cards(state, blocks)
            const p = made()
            const canvas = part(p, "dashboardCanvas")
            const all = findChildren(canvas, "dashboardMachineBlock").sort((a, b) => a.row_index - b.row_index)
            compare(all.length, 3)
            const looks = [
                // background, border and bar, status colour, button, Remove
                ["#ffffff", "#2b87d1", "#4b5d6a", "Stop", false],
                ["#ffffff", "#cad8e2", "#4b5d6a", "Share", true],
                ["#f8fafb", "#2b87d1", "#8998a3", "Stop", true],
            ]
            for (let i = 0; i < 3; ++i) {
                const b = all[i], d = blocks[i], [bg, accent, status, button, remove] = looks[i]
                const CW = d.width, CH = d.height
                compare(rect(canvas, b), [d.x, d.y, CW, CH], d.key)
                compare([String(b.color), String(b.border.color), b.border.width, b.radius], [bg, accent, 1, 8], d.key)
                const bar = part(b, "dashboardMachineAccent")
                compare([rect(b, bar), String(bar.color), bar.radius], [[0, 0, 5, CH], accent, 8], d.key)
                const lines = [["dashboardMachineName", 12, d.name, 14, 600, "#17212b"],
                               ["dashboardMachineStatus", 37, d.address + "  " + d.state_text, 11, 400, status],
                               ["dashboardMachineSize", 58, d.size_text, 11, 400, "#697783"]]
                for (const [name, y, text, size, weight, colour] of lines) {
                    const t = part(b, name)
                    compare([rect(b, t).slice(0, 3), t.text, t.font.pixelSize, t.font.weight, String(t.color),
                             t.wrapMode], [[14, y, CW - 28], text, size, weight, colour, Text.NoWrap], d.key + " " + name)
                }
                const share = part(b, "dashboardMachineSharingButton")
                compare([rect(b, share), share.text], [[14, CH - 38, CW / 2 - 20, 28], button], d.key)
                const removeButton = part(b, "dashboardMachineRemoveLoader").item
                compare(removeButton !== null, remove, d.key)
                if (remove)
                    compare([rect(b, removeButton), removeButton.text], [[CW / 2 + 6, CH - 38, CW / 2 - 20, 28], "Remove"])
                compare(rect(b, part(b, "dashboardMachineDragArea")), [0, 0, CW, CH - 44], d.key)
            }
            compare_pixel(all[2], 100, 20, "#f8fafb", "offline background")
            compare_pixel(all[2], 2, 60, "#2b87d1", "accent bar")
            compare_pixel(all[1], 2, 60, "#cad8e2", "accent bar, not shared")

            // Sharing sends the negation of the record's flag; Remove sends the key.
            mouseClick(part(all[0], "dashboardMachineSharingButton"))
            mouseClick(part(all[1], "dashboardMachineSharingButton"))
            mouseClick(part(all[2], "dashboardMachineRemoveLoader").item)
            compare(recorder.log.map(e => [e.name].concat(e.args)),
                    [["set_machine_sharing", "local", false], ["set_machine_sharing", "10.0.0.2:19877", true],
                     ["remove_machine", "10.0.0.3:19877"]])

            // A changed record changes the block in place; a remote row that turns local loses Remove.
            let changed = blocks.map(b => Object.assign({}, b))
            changed[1].enabled = true
            changed[1].removable = false
            TestRows.set_screen_cards(state, changed)
            compare([part(all[1], "dashboardMachineSharingButton").text, String(all[1].border.color),
                     part(all[1], "dashboardMachineRemoveLoader").item], ["Stop", "#2b87d1", null])
            TestRows.set_screen_cards(state, changed.slice(0, 1))
            compare(findChildren(canvas, "dashboardMachineBlock").length, 1)
        }

        function test_machine_block_drags_data() {
            return [{tag: "left", button: Qt.LeftButton}, {tag: "right", button: Qt.RightButton},
                    {tag: "middle", button: Qt.MiddleButton}]
        }

        function test_machine_block_drags(data) {
            TestRows.set_screen_cards(state, blocks)
            const p = made()
            const b = findChildren(part(p, "dashboardCanvas"), "dashboardMachineBlock").find(x => x.row_index === 1)
            const area = part(b, "dashboardMachineDragArea")

            // Press and release in place: one drop with no displacement, whichever the button.
            mousePress(area, 40, 30, data.button)
            mouseRelease(area, 40, 30, data.button)
            compare(recorder.log.map(e => [e.name].concat(e.args)),
                    [["screen_drag_dropped", {node_key: "10.0.0.2:19877", x: 0, y: 0}]])

            // Moves while pressed report the displacement since the press; the release drops there.
            recorder.clear()
            mousePress(area, 40, 30, data.button)
            mouseMove(area, 52, 25, -1, data.button)
            mouseMove(area, 70, 50, -1, data.button)
            mouseRelease(area, 70, 50, data.button)
            compare(recorder.log.map(e => [e.name].concat(e.args)),
                    [["screen_drag_moved", {node_key: "10.0.0.2:19877", x: 12, y: -5}],
                     ["screen_drag_moved", {node_key: "10.0.0.2:19877", x: 30, y: 20}],
                     ["screen_drag_dropped", {node_key: "10.0.0.2:19877", x: 30, y: 20}]])

            // The bottom 44 px hold the buttons: a press between them drags nothing.
            recorder.clear()
            mousePress(b, b.width / 2 - 3, b.height - 20, data.button)
            mouseMove(b, b.width / 2 + 20, b.height - 60, -1, data.button)
            mouseRelease(b, b.width / 2 + 20, b.height - 60, data.button)
            compare(recorder.names, [])
        }

        function recents(n) {
            let out = []
            for (let i = 0; i < n; ++i)
                out.push({node_key: "10.0.1." + i + ":19877", name: i === 1 ? "" : "Old machine " + i,
                          detail: "line\nline"})
            return out
        }

        function test_recent_list_data() {
            return [{tag: "1 row", n: 1, content: 74}, {tag: "3 rows", n: 3, content: 114}]
        }

        function test_recent_list(data) {
            TestRows.set_recent_connections(state, recents(data.n))
            const p = made()
            const card = part(p, "dashboardLeftCard")
            compare(part(p, "dashboardRecentListLoader").item, null, "absent while the flag is false")
            state.has_recent_connections = true
            const list = part(p, "dashboardRecentList")
            compare(rect(card, list), [22, 648 - 286, 276, 118])
            compare([String(list.color), list.border.width, String(list.border.color), list.radius],
                    ["#f8fbfe", 1, "#d4e2ec", 8])
            const title = part(list, "dashboardRecentTitle")
            compare([rect(list, title).slice(0, 2), title.text, title.font.pixelSize, title.font.weight],
                    [[14, 10], "Recent Connections", 14, 600])
            const view = part(list, "dashboardRecentScroll")
            compare(rect(list, view), [10, 34, 256, 74])
            compare(view.contentHeight, data.content)
            compare(view.ScrollBar.vertical.size < 1, data.n > 1, "scrolls")
            const column = part(view, "dashboardRecentColumn")
            const rows = findChildren(view, "dashboardRecentRow").sort((a, b) => a.row_index - b.row_index)
            compare(rows.length, data.n)
            for (let i = 0; i < data.n; ++i) {
                const r = rows[i]
                compare(rect(column, r), [0, 40 * i, 256, 34])
                const name = part(r, "dashboardRecentName")
                compare([rect(r, name).slice(0, 3), name.text, name.font.pixelSize, String(name.color)],
                        [[8, 8, 166], i === 1 ? "" : "Old machine " + i, 12, "#344956"])
                const restore = part(r, "dashboardRestoreButton")
                compare([rect(r, restore), restore.text], [[180, 4, 68, 26], "Restore"])
            }
            // A row with no name still restores its machine.
            const last = rows[data.n - 1]
            view.contentItem.contentY = view.contentHeight - view.height
            waitForRendering(view)
            mouseClick(part(last, "dashboardRestoreButton"))
            compare(args_of("restore_machine"), [["10.0.1." + (data.n - 1) + ":19877"]])

            // The card keeps 30 px above the left card's foot.
            win.content_height = 748
            compare(rect(card, list)[1], 748 - 286)
            state.has_recent_connections = false
            compare(part(p, "dashboardRecentListLoader").item, null)
        }

        function test_transfer_badge_under_the_list() {
            win.content_height = 800
            state.transfer_label_text = "Transfer"
            state.transfer_text = ""
            state.transfer_active = true
            const p = made()
            const card = part(p, "dashboardLeftCard")
            const badge = part(p, "dashboardTransferBadge")
            compare(rect(card, badge), [22, 536, 276, 64])
            compare([String(badge.color), badge.border.width, String(badge.border.color), badge.radius],
                    ["#eef7ff", 1, "#b8d9f2", 8])
            const title = part(badge, "dashboardTransferTitle")
            const progress = part(badge, "dashboardTransferProgress")
            compare([rect(badge, title).slice(0, 3), title.text, title.font.pixelSize, title.font.weight, String(title.color)],
                    [[14, 12, 248], "Transfer", 15, 700, "#17212b"])
            compare([rect(badge, progress).slice(0, 3), progress.text, progress.font.pixelSize, String(progress.color)],
                    [[14, 36, 248], "", 12, "#4b5d6a"])
            state.transfer_text = "report.pdf 40%"
            compare(progress.text, "report.pdf 40%")

            // At this height the list (514 to 632) lies over the badge (536 to 600).
            TestRows.set_recent_connections(state, [])
            state.has_recent_connections = true
            compare(rect(card, part(p, "dashboardRecentList"))[1], 800 - 286)
            waitForRendering(p)
            compare_pixel(card, 22 + 200, 590, "#f8fbfe", "the list over the badge")
            // The badge does not follow the height.
            win.content_height = 900
            compare(rect(card, badge)[1], 536)
            state.transfer_active = false
            compare(part(p, "dashboardTransferBadgeLoader").item, null)
            state.transfer_text = ""
        }

        // The main window's panel, over the page's full width; the two pairs of fix buttons take two rows.
        function test_permission_panel_data() {
            return [
                {tag: "text alone", on: [], extra: 0, buttons: []},
                {tag: "accessibility pair", on: ["accessibility_button_visible", "input_monitoring_button_visible"],
                 extra: 0, buttons: [["permissionAccessibilityButton", 16, 0], ["permissionInputMonitoringButton", 124, 0]]},
                {tag: "firewall alone", on: ["firewall_button_visible"], extra: 0,
                 buttons: [["permissionFirewallButton", 16, 0]]},
                {tag: "all four", on: ["accessibility_button_visible", "input_monitoring_button_visible",
                                       "repair_button_visible", "firewall_button_visible"], extra: 26,
                 buttons: [["permissionAccessibilityButton", 16, 0], ["permissionInputMonitoringButton", 124, 0],
                           ["permissionRepairButton", 16, 26], ["permissionFirewallButton", 140, 26]]},
            ]
        }

        function test_permission_panel(data) {
            state.permission_text = "Korvane needs the firewall rules to reach other machines."
            state.permission_panel_height = 100
            for (const f of data.on) state[f] = true
            const p = made()
            compare(part(p, "dashboardPermissionPanelLoader").item, null)
            state.permission_panel_visible = true
            const W = 882, C = 648, N = 100
            const box = part(p, "dashboardPermissionPanel")
            compare(rect(p, box), [24, C - N - 24 - data.extra, W - 48, N + data.extra])
            compare([String(box.color), String(box.border.color), box.radius], ["#fff6e8", "#f2cf9b", 8])
            compare(rect(box, part(box, "permissionText")), [16, 12, W - 80, N - 52])
            for (const [name, x, dy] of data.buttons)
                compare(rect(box, part(box, name)).slice(0, 2), [x, N - 34 + dy], name)
            recorder.clear()
            for (const [name] of data.buttons) mouseClick(part(box, name), 10, 11)
            const fired = {permissionAccessibilityButton: "fix_accessibility",
                           permissionInputMonitoringButton: "fix_input_monitoring",
                           permissionRepairButton: "repair_permissions", permissionFirewallButton: "open_firewall_settings"}
            compare(recorder.names, data.buttons.map(b => fired[b[0]]))
            win.window_width = W + 100
            compare(box.width, W + 52)
        }
    }
}
