import QtQuick
import QtTest
import Korvane
import KorvaneTest

// The panels that the main window declares and never creates, each made here on its own against a
// window stand-in that carries the state object and the window's lengths: their geometry, colours,
// texts, what they write and which callbacks they fire.
Item {
    id: scene
    width: 1000
    height: 900

    MainWindowState { id: state }

    // What the panels read of the window besides the state object.
    QtObject {
        id: win
        property MainWindowState app: state
        property real window_width: 882
        readonly property real canvas_width: window_width - 364
        property real canvas_height: 624
    }

    CallbackRecorder {
        id: recorder
        target: state
        watch: ["file_menu_open", "selected_machine_key", "selected_machine_sharing"]
    }

    // Every change of the four menu flags, in the order it happens.
    property var flag_changes: []
    Connections {
        target: state
        function onFile_menu_openChanged() { scene.flag_changes.push(["file_menu_open", state.file_menu_open]) }
        function onRecent_connections_openChanged() {
            scene.flag_changes.push(["recent_connections_open", state.recent_connections_open])
        }
        function onMachines_menu_openChanged() {
            scene.flag_changes.push(["machines_menu_open", state.machines_menu_open])
        }
        function onInput_devices_openChanged() {
            scene.flag_changes.push(["input_devices_open", state.input_devices_open])
        }
    }

    // Every change of the selected-machine values, by name, in order.
    property var select_changes: []
    Connections {
        target: state
        function onSelected_machine_keyChanged() { scene.select_changes.push("selected_machine_key") }
        function onSelected_machine_device_idChanged() { scene.select_changes.push("selected_machine_device_id") }
        function onSelected_machine_nameChanged() { scene.select_changes.push("selected_machine_name") }
        function onSelected_machine_addressChanged() { scene.select_changes.push("selected_machine_address") }
        function onSelected_machine_status_textChanged() {
            scene.select_changes.push("selected_machine_status_text")
        }
        function onSelected_machine_sharingChanged() { scene.select_changes.push("selected_machine_sharing") }
        function onSelected_machine_onlineChanged() { scene.select_changes.push("selected_machine_online") }
    }

    // A black ground, so that a translucent backdrop shows its alpha.
    Rectangle { id: ground; width: scene.width; height: scene.height; color: "#000000" }

    Component { id: fullBanner; UpdateNoticeBanner { main_window: win } }
    Component { id: centredBanner; UpdateNoticeBannerCentred { main_window: win } }
    Component { id: titleStrip; TitleMenuStrip { main_window: win } }
    Component { id: minimizeQuit; MinimizeQuitBar { main_window: win } }
    Component { id: detailsPanel; ScreenDetailsPanel { main_window: win } }

    TestCase {
        name: "NeverShownPanels"
        when: windowShown

        readonly property var flags: ["file_menu_open", "recent_connections_open", "machines_menu_open",
                                      "input_devices_open"]

        function init() {
            win.window_width = 882
            win.canvas_height = 624
            state.recent_connections_button_width = 82
            state.update_notes_text = "Faster transfers and a clearer layout."
            state.update_url = "https://example.invalid/release"
            for (const f of flags) state[f] = false
            state.selected_machine_key = ""
            state.selected_machine_device_id = ""
            state.selected_machine_name = ""
            state.selected_machine_address = ""
            state.selected_machine_status_text = ""
            state.selected_machine_sharing = false
            state.selected_machine_online = false
            state.input_device_control_enabled = false
            TestRows.set_screen_cards(state, [])
            TestRows.set_input_devices(state, [])
            // The pointer starts outside every panel.
            mouseMove(scene, scene.width - 2, scene.height - 2)
            recorder.clear()
            scene.flag_changes = []
        }

        function made(component) {
            const o = createTemporaryObject(component, scene)
            verify(o !== null)
            waitForRendering(o)
            return o
        }

        function part(root, name) {
            const found = findChild(root, name)
            verify(found !== null, name)
            return found
        }

        function rect(root, item) {
            const p = item.mapToItem(root, 0, 0)
            return [p.x, p.y, item.width, item.height]
        }

        // The colour at (x, y) of `root`, checked channel by channel within 2 of 255.
        function compare_pixel(root, x, y, expected, what) {
            const p = root.mapToItem(scene, x, y)
            const c = grabImage(scene).pixel(Math.floor(p.x), Math.floor(p.y))
            const e = Qt.color(expected)
            const near = (a, b) => Math.abs(a - b) <= 2 / 255
            verify(near(c.r, e.r) && near(c.g, e.g) && near(c.b, e.b),
                   what + ": " + c + " at " + x + "," + y + ", expected " + expected)
        }

        function test_full_card_banner_data() {
            return [{tag: "882x624", w: 882, hc: 624}, {tag: "1200x776", w: 1200, hc: 776}]
        }

        function test_full_card_banner(data) {
            win.window_width = data.w
            win.canvas_height = data.hc
            const b = made(fullBanner)
            const W = data.w, Hc = data.hc
            compare(rect(b, b), [0, 0, W - 364, Hc])
            const card = part(b, "fullUpdateNoticeCard")
            compare(rect(b, card), [28, 28, W - 420, Hc - 56])
            compare(card.radius, 10)
            const rows = [["fullUpdateNoticeTitle", [62, 62, W - 488, 36]],
                          ["fullUpdateNoticeRule", [62, 116, W - 488, 1]],
                          ["fullUpdateNoticeBody", [62, 140, W - 488, Hc - 302]],
                          ["fullUpdateNoticeLink", [62, Hc - 132, W - 488, 24]],
                          ["fullUpdateNoticeLinkArea", [62, Hc - 132, W - 488, 24]],
                          ["fullUpdateNoticeButton", [W - 470 - 82, Hc - 90, 126, 34]]]
            for (const [name, r] of rows) compare(rect(b, part(b, name)), r, name)
            // The button's right edge lines up with the texts'.
            const button = part(b, "fullUpdateNoticeButton")
            compare(button.x + button.width, card.width - 34)
            verify(button.compact && button.primary)
            compare(button.text, "Open update")

            const title = part(b, "fullUpdateNoticeTitle")
            compare([title.text, title.font.pixelSize, title.font.weight, String(title.color),
                     title.verticalAlignment], ["Update required", 22, 700, "#142134", Text.AlignVCenter])
            const body = part(b, "fullUpdateNoticeBody")
            compare([body.text, body.font.pixelSize, String(body.color), body.wrapMode],
                    [state.update_notes_text, 15, "#475569", Text.WordWrap])
            const link = part(b, "fullUpdateNoticeLink")
            compare([link.text, link.font.pixelSize, link.font.weight, String(link.color), link.verticalAlignment],
                    [state.update_url, 13, 600, "#2863e6", Text.AlignVCenter])

            compare_pixel(b, 10, 10, "#f5f9ff", "opaque backdrop")
            compare_pixel(b, W - 374, Hc - 10, "#f5f9ff", "backdrop's far corner")
            compare_pixel(b, 28 + 200, 28, "#cfddef", "card border")
            compare_pixel(b, 40, 100, "#ffffff", "card")
            compare_pixel(b, 62 + 300, 116, "#e2ebf7", "rule")
            compare_pixel(b, button.x + 28 + 4, button.y + 28 + 17, "#2863e6", "primary button")

            // A wider text of the recent-connections button widens the button to the left.
            state.recent_connections_button_width = 120
            compare(rect(b, button), [W - 470 - 120, Hc - 90, 164, 34])

            mouseClick(link, 4, 12)
            mouseClick(button)
            compare(recorder.names, ["open_update", "open_update"])
            // A press on the backdrop reaches nothing below it and fires nothing.
            mouseClick(b, 10, 10)
            compare(recorder.names.length, 2)
        }

        function test_centred_banner_data() {
            return [{tag: "882x624", w: 882, hc: 624}, {tag: "1200x776", w: 1200, hc: 776}]
        }

        function test_centred_banner(data) {
            win.window_width = data.w
            win.canvas_height = data.hc
            const b = made(centredBanner)
            const W = data.w, Hc = data.hc
            const cx = (W - 364 - 430) / 2, cy = (Hc - 210) / 2
            compare(rect(b, b), [0, 0, W - 364, Hc])
            const card = part(b, "centredUpdateNoticeCard")
            compare(rect(b, card), [cx, cy, 430, 210])
            compare(card.radius, 10)
            const rows = [["centredUpdateNoticeTitle", [cx + 24, cy + 22, 382, 28]],
                          ["centredUpdateNoticeBody", [cx + 24, cy + 64, 382, 66]],
                          ["centredUpdateNoticeLink", [cx + 24, cy + 138, 382, 22]],
                          ["centredUpdateNoticeLinkArea", [cx + 24, cy + 138, 382, 22]],
                          ["centredUpdateNoticeButton", [cx + 302, cy + 162, 104, 30]]]
            for (const [name, r] of rows) compare(rect(b, part(b, name)), r, name)
            const title = part(b, "centredUpdateNoticeTitle")
            compare([title.font.pixelSize, title.font.weight, title.verticalAlignment], [18, 700, Text.AlignTop])
            const body = part(b, "centredUpdateNoticeBody")
            compare([body.text, body.font.pixelSize, body.wrapMode], [state.update_notes_text, 13, Text.WordWrap])
            const link = part(b, "centredUpdateNoticeLink")
            compare([link.text, link.font.pixelSize, link.font.weight, String(link.color)],
                    [state.update_url, 12, 600, "#2863e6"])
            // The button does not follow the recent-connections button's width.
            state.recent_connections_button_width = 140
            compare(part(b, "centredUpdateNoticeButton").width, 104)

            // #f5f9ff at 232 of 255 over the black ground.
            compare_pixel(b, 10, 10, Qt.rgba(245 * 232 / 255 / 255, 249 * 232 / 255 / 255, 232 / 255, 1),
                          "translucent backdrop")
            compare_pixel(b, cx + 200, cy, "#cfddef", "card border")
            compare_pixel(b, cx + 200, cy + 100, "#ffffff", "card")
            compare_pixel(b, cx + 306, cy + 177, "#2863e6", "primary button")

            mouseClick(link, 4, 11)
            mouseClick(part(b, "centredUpdateNoticeButton"))
            mouseClick(b, 10, 10)
            compare(recorder.names, ["open_update", "open_update"])
        }

        // Hovering a title: which flags change, in order, from which open flags.
        function test_strip_hover_switches_open_menus_data() {
            return [
                {tag: "none open, File", open: [], item: "fileMenuItem", changes: []},
                {tag: "none open, Recent", open: [], item: "recentMenuItem", changes: []},
                {tag: "none open, Machines", open: [], item: "machinesMenuItem", changes: []},
                {tag: "only devices open, Machines", open: ["input_devices_open"], item: "machinesMenuItem",
                 changes: []},
                {tag: "recent open, Machines", open: ["recent_connections_open"], item: "machinesMenuItem",
                 changes: [["machines_menu_open", true], ["recent_connections_open", false]]},
                {tag: "recent and devices open, Machines", open: ["recent_connections_open", "input_devices_open"],
                 item: "machinesMenuItem",
                 changes: [["machines_menu_open", true], ["recent_connections_open", false],
                           ["input_devices_open", false]]},
                {tag: "all but file open, File",
                 open: ["recent_connections_open", "machines_menu_open", "input_devices_open"], item: "fileMenuItem",
                 changes: [["file_menu_open", true], ["recent_connections_open", false],
                           ["machines_menu_open", false], ["input_devices_open", false]]},
                {tag: "all but recent open, Recent",
                 open: ["file_menu_open", "machines_menu_open", "input_devices_open"], item: "recentMenuItem",
                 changes: [["recent_connections_open", true], ["file_menu_open", false],
                           ["machines_menu_open", false], ["input_devices_open", false]]},
                {tag: "file open, Machines", open: ["file_menu_open", "input_devices_open"], item: "machinesMenuItem",
                 changes: [["machines_menu_open", true], ["file_menu_open", false], ["input_devices_open", false]]},
                {tag: "recent open, Sharing", open: ["recent_connections_open"], item: "sharingMenuItem", changes: []},
                {tag: "recent open, Help", open: ["recent_connections_open"], item: "helpMenuItem", changes: []},
            ]
        }

        function test_strip_hover_switches_open_menus(data) {
            const s = made(titleStrip)
            for (const f of data.open) state[f] = true
            scene.flag_changes = []
            const item = part(s, data.item)
            mouseMove(item, 10, 15)
            compare(scene.flag_changes, data.changes)
            // Leaving the title changes nothing more; entering it again applies the rule again.
            mouseMove(scene, scene.width - 2, scene.height - 2)
            compare(scene.flag_changes, data.changes)
            compare(recorder.names, [])
        }

        function test_strip_geometry_clicks_and_hover_look() {
            win.window_width = 1000
            const s = made(titleStrip)
            compare(rect(s, s), [0, 0, 1000, 34])
            compare(s.border.width, 0)
            const items = [["fileMenuItem", [4, 2, 56, 30], "File"],
                           ["recentMenuItem", [72, 2, 100, 30], "Recent"],
                           ["sharingMenuItem", [184, 2, 70, 30], "Sharing"],
                           ["machinesMenuItem", [274, 2, 70, 30], "Machines"],
                           ["helpMenuItem", [362, 2, 64, 30], "Help"]]
            for (const [name, r, text] of items) {
                compare(rect(s, part(s, name)), r, name)
                compare(part(s, name).text, text)
            }
            compare_pixel(s, 80, 17, "#ffffff", "item at rest")
            mouseMove(part(s, "recentMenuItem"), 90, 28)
            compare_pixel(s, 80 + 90, 30, "#f8fbff", "hovered item")
            compare_pixel(s, 190, 30, "#ffffff", "the item beside it")

            for (const [name] of items) mouseClick(part(s, name), 20, 15)
            compare(recorder.names, ["show_recent_connections", "toggle_sharing"])
        }

        function test_minimize_and_quit_close_the_file_menu_first() {
            const bar = made(minimizeQuit)
            compare(rect(scene, bar), [32, 34, 190, 86])
            compare([bar.radius, bar.border.width, String(bar.border.color)], [2, 1, "#cfddef"])
            compare(rect(bar, part(bar, "minimizeMenuItem")), [0, 0, 190, 30])
            compare(rect(bar, part(bar, "minimizeQuitDivider")), [8, 42, 174, 1])
            compare(rect(bar, part(bar, "quitMenuItem")), [0, 44, 190, 30])
            compare_pixel(bar, 100, 42, "#d9e5f3", "divider")
            // The entries cover the border where they lie.
            compare_pixel(bar, 0, 37, "#cfddef", "border")
            compare_pixel(bar, 100, 85, "#cfddef", "border")

            for (const [name, callback] of [["minimizeMenuItem", "minimize_to_tray"], ["quitMenuItem", "quit_app"]]) {
                state.file_menu_open = true
                recorder.clear()
                mouseClick(part(bar, name), 60, 15)
                compare(recorder.names, [callback])
                compare(recorder.log[0].state.file_menu_open, false, callback)
            }
        }

        function pane_texts(p) {
            return [part(p, "screenDetailsTitle").text, part(p, "screenDetailsSubtitle").text,
                    part(p, "screenDetailsStateLine").text, part(p, "screenDetailsSharingButton").text,
                    part(p, "screenDetailsSharingButton").primary, part(p, "screenDetailsSharingButton").secondary]
        }

        function test_details_panel_empty_state_and_geometry() {
            const p = made(detailsPanel)
            compare(rect(scene, p), [206, 70, 720, 410])
            compare([p.radius, p.border.width, String(p.border.color)], [2, 1, "#acc2e0"])
            const rows = [["screenDetailsMachineColumn", [0, 0, 220, 410]],
                          ["screenDetailsColumnDivider", [220, 0, 1, 410]],
                          ["screenDetailsPane", [222, 0, 498, 410]],
                          ["screenDetailsSharingButton", [222 + 368, 76, 110, 34]]]
            for (const [name, r] of rows) compare(rect(p, part(p, name)), r, name)
            for (const [name, x, y] of [["screenDetailsTitle", 16, 18], ["screenDetailsSubtitle", 16, 46],
                                        ["screenDetailsSettingLabel", 16, 84], ["screenDetailsStateLine", 16, 106]])
                compare(rect(p, part(p, name)).slice(0, 2), [222 + x, y], name)
            compare(part(p, "screenDetailsSettingLabel").text, "Input sharing setting")
            compare(pane_texts(p), ["This Device", "  Offline", "Current state: Not shared", "Start sharing", true, false])
            compare_pixel(p, 220, 200, "#cfe0f5", "column divider")
            compare_pixel(p, 221, 200, "#ffffff", "the pixel between divider and pane")
            // The column and the pane cover the panel's border but for the pixel between them.
            compare_pixel(p, 221, 0, "#acc2e0", "panel border")
            compare_pixel(p, 221, 409, "#acc2e0", "panel border")

            // Nothing is selected: the button is inert.
            mouseClick(part(p, "screenDetailsSharingButton"))
            compare(recorder.names, [])
            compare(state.selected_machine_sharing, false)

            // No device parts while per-device control is off.
            for (const name of ["screenDetailsDevicesDividerLoader", "screenDetailsDevicesTitleLoader",
                                "screenDetailsDeviceListLoader"])
                compare(part(p, name).item, null, name)
            state.input_device_control_enabled = true
            compare(rect(p, part(p, "screenDetailsDevicesDivider")), [222 + 16, 132, 466, 1])
            compare(rect(p, part(p, "screenDetailsDevicesTitle")).slice(0, 2), [222 + 16, 150])
            compare(part(p, "screenDetailsDevicesTitle").text, "Input Devices")
            compare(rect(p, part(p, "screenDetailsDeviceList")), [222 + 16, 178, 466, 218])
            waitForRendering(p)
            compare_pixel(p, 222 + 100, 132, "#dce8f6", "devices divider")
        }

        readonly property var machines: [
            {key: "local", name: "", address: "10.0.0.1:19877", device_id: "dev-a", state_text: "This device",
             enabled: false, online: true},
            {key: "10.0.0.2:19877", name: "Studio", address: "10.0.0.2:19877", device_id: "dev-b",
             state_text: "Connected", enabled: true, online: true},
            {key: "10.0.0.3:19877", name: "Laptop", address: "10.0.0.3:19877", device_id: "dev-c",
             state_text: "Offline", enabled: false, online: false},
        ]

        function test_details_panel_selects_by_hover_and_click() {
            TestRows.set_screen_cards(state, machines)
            const p = made(detailsPanel)
            const column = part(p, "screenDetailsMachineColumn")
            const rowsOf = () => findChildren(column, "screenDetailsMachineRow")
            compare(rowsOf().length, 3)

            let selections = []
            const seen = () => [state.selected_machine_key, state.selected_machine_device_id,
                                state.selected_machine_name, state.selected_machine_address,
                                state.selected_machine_status_text, state.selected_machine_sharing,
                                state.selected_machine_online]

            // The pointer crosses the column top to bottom, then leaves it.
            for (let i = 0; i < 3; ++i) {
                mouseMove(column, 100, i * 44 + 22)
                selections.push(seen())
            }
            mouseMove(scene, scene.width - 2, scene.height - 2)
            compare(selections, [
                ["local", "dev-a", "", "10.0.0.1:19877", "This device", false, true],
                ["10.0.0.2:19877", "dev-b", "Studio", "10.0.0.2:19877", "Connected", true, true],
                ["10.0.0.3:19877", "dev-c", "Laptop", "10.0.0.3:19877", "Offline", false, false]])
            compare(seen()[0], "10.0.0.3:19877", "the last row entered stays selected")
            waitForRendering(p)
            compare_pixel(column, 5, 2 * 44 + 5, "#e1ecfa", "selected row")
            compare_pixel(column, 5, 44 + 5, "#ffffff", "other row")

            // Row texts: blue name for a shared machine, status by online, the chevron.
            const studio = rowsOf().find(r => r.row_index === 1)
            compare(rect(column, studio), [0, 44, 220, 44])
            compare([part(studio, "machineRowName").text, String(part(studio, "machineRowName").color),
                     part(studio, "machineRowStatus").text, part(studio, "machineRowChevron").text],
                    ["Studio", "#2863e6", "Online", ">"])
            const laptop = rowsOf().find(r => r.row_index === 2)
            compare([String(part(laptop, "machineRowName").color), part(laptop, "machineRowStatus").text],
                    ["#142134", "Offline"])

            // A click selects as well; a machine without a name shows the local name as title.
            mouseClick(column, 100, 10)
            compare(pane_texts(p), ["This Device", "10.0.0.1:19877  Online", "Current state: Not shared",
                                    "Start sharing", true, false])
            mouseMove(column, 100, 44 + 10)
            compare(pane_texts(p), ["Studio", "10.0.0.2:19877  Online", "Current state: Shared", "Stop sharing",
                                    false, true])
        }

        function test_details_panel_selection_writes_seven_values_in_order() {
            TestRows.set_screen_cards(state, machines)
            const p = made(detailsPanel)
            for (const name of ["selected_machine_key", "selected_machine_device_id", "selected_machine_name",
                                "selected_machine_address", "selected_machine_status_text"])
                state[name] = "-"
            scene.select_changes = []
            mouseMove(part(p, "screenDetailsMachineColumn"), 100, 44 + 22)
            compare(scene.select_changes, ["selected_machine_key", "selected_machine_device_id",
                                           "selected_machine_name", "selected_machine_address",
                                           "selected_machine_status_text", "selected_machine_sharing",
                                           "selected_machine_online"])
            compare(recorder.names, [])
        }

        function test_details_panel_sharing_button_sends_then_flips() {
            TestRows.set_screen_cards(state, machines)
            const p = made(detailsPanel)
            mouseMove(part(p, "screenDetailsMachineColumn"), 100, 44 + 22)
            mouseMove(scene, scene.width - 2, scene.height - 2)
            const button = part(p, "screenDetailsSharingButton")
            mouseClick(button)
            compare(recorder.names, ["set_machine_sharing"])
            compare(recorder.log[0].args, ["10.0.0.2:19877", false])
            // The flip comes after the call: the handler still sees the old value.
            compare(recorder.log[0].state.selected_machine_sharing, true)
            compare(pane_texts(p).slice(2), ["Current state: Not shared", "Start sharing", true, false])
            mouseClick(button)
            compare(recorder.log[1].args, ["10.0.0.2:19877", true])
            compare(pane_texts(p).slice(2), ["Current state: Shared", "Stop sharing", false, true])
        }

        function test_details_device_rows_of_the_selected_machine_only() {
            TestRows.set_screen_cards(state, machines)
            const devices = []
            for (const m of ["dev-a", "dev-b", "dev-c"]) {
                devices.push({device_id: m + "-kbd", device_name: m + " keyboard", machine_id: m, shared: true})
                devices.push({device_id: m + "-mouse", device_name: m + " mouse", machine_id: m, shared: false})
            }
            TestRows.set_input_devices(state, devices)
            state.input_device_control_enabled = true
            const p = made(detailsPanel)
            const list = part(p, "screenDetailsDeviceList")
            const rows = () => findChildren(list, "screenDetailsDeviceRow").sort((a, b) => a.row_index - b.row_index)
            compare(rows().length, 6)
            // No machine selected: no row is drawn.
            compare(rows().filter(r => part(r, "deviceRowCard").visible).length, 0)

            mouseMove(part(p, "screenDetailsMachineColumn"), 100, 44 + 22)
            mouseMove(scene, scene.width - 2, scene.height - 2)
            const drawn = rows().filter(r => part(r, "deviceRowCard").visible)
            compare(drawn.map(r => r.row_index), [2, 3])
            // Every row keeps its slot: 46 high, 8 apart, as wide as the list.
            const column = part(list, "screenDetailsDeviceColumn")
            for (const r of rows()) compare(rect(column, r), [0, r.row_index * 54, 466, 46], "row " + r.row_index)
            compare(column.height, 6 * 46 + 5 * 8)

            const kbd = drawn[0], mouse = drawn[1]
            compare(rect(kbd, part(kbd, "deviceRowLabel")), [12, 0, 466 - 116, 46])
            compare(rect(kbd, part(kbd, "deviceRowButton")), [466 - 94, 8, 84, 30])
            compare([part(kbd, "deviceRowLabel").text, part(kbd, "deviceRowButton").text,
                     part(kbd, "deviceRowButton").primary], ["dev-b keyboard", "Shared", true])
            compare([part(mouse, "deviceRowButton").text, part(mouse, "deviceRowButton").primary], ["Share", false])
            waitForRendering(p)
            compare_pixel(list, 200, 2 * 54, "#e2ebf7", "drawn card's border")
            compare_pixel(list, 200, 2 * 54 + 20, "#f8fbff", "drawn card")
            compare_pixel(list, 200, 20, "#ffffff", "a hidden row's blank slot")

            // The buttons send the negation and leave the rows as they are.
            mouseClick(part(mouse, "deviceRowButton"))
            mouseClick(part(kbd, "deviceRowButton"))
            compare(recorder.log.map(e => e.args), [["dev-b", "dev-b-mouse", true], ["dev-b", "dev-b-kbd", false]])
            compare(part(mouse, "deviceRowButton").text, "Share")
        }

        function test_details_machine_column_neither_scrolls_nor_clips() {
            const many = []
            for (let i = 0; i < 11; ++i)
                many.push({key: "k" + i, name: i === 9 ? "A machine name far wider than its box of pixels" : "M" + i,
                           device_id: "d" + i})
            TestRows.set_screen_cards(state, many)
            const p = made(detailsPanel)
            const column = part(p, "screenDetailsMachineColumn")
            const tenth = findChildren(column, "screenDetailsMachineRow").find(r => r.row_index === 9)
            compare(rect(column, tenth), [0, 396, 220, 44])
            verify(!column.clip && !p.clip)
            const name = part(tenth, "machineRowName")
            compare([name.wrapMode, name.elide], [Text.NoWrap, Text.ElideNone])
            verify(name.implicitWidth > 186)
            // The eleventh row lies below the panel and still selects.
            mouseMove(column, 100, 10 * 44 + 22)
            compare(state.selected_machine_key, "k10")
        }

        function findChildren(root, name) {
            const out = []
            const walk = (o) => {
                if (o.objectName === name) out.push(o)
                const kids = o.children
                if (!kids) return
                for (let i = 0; i < kids.length; ++i) walk(kids[i])
            }
            walk(root)
            return out
        }
    }
}
