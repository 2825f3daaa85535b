import QtQuick
import QtTest
import Korvane
import KorvaneTest

// The input-devices popup, filled from a main-window state as its show handler fills it: its sizes and
// which parts exist for each number of rows, its buttons by real clicks, and its geometry and colours.
Item {
    id: scene
    width: 400
    height: 300

    MainWindowState { id: main }
    TextMetrics { id: measure }
    InputDevicesWindowState { id: devices }

    CallbackRecorder {
        id: recorder
        input_devices: devices
        watch: ["machine_shared"]
    }

    Component {
        id: windowComponent
        InputDevicesWindow { app: devices; x: 60; y: 40 }
    }

    Component {
        id: loneRow
        InputDeviceRow { width: 328; height: 46; device_sharing_enabled: true }
    }

    TestCase {
        name: "InputDevicesWindow"
        when: windowShown

        readonly property var parts: ["InputDevicesDivider", "InputDevicesHeading", "NoInputDevicesLabel",
                                      "InputDeviceToggleHost", "InputDeviceListPanel"]

        // n rows of the selected machine "m1", each second one shared, with a row of another machine
        // between them that the window must leave out.
        function device_rows(n) {
            const rows = []
            for (let i = 0; i < n; ++i) {
                rows.push({device_id: "dev-" + i, device_name: (i % 2 ? "Mouse " : "Keyboard ") + i,
                           machine_id: "m1", shared: i % 2 === 1, kind_label: i % 2 ? "Mouse" : "Keyboard"})
                if (i === 0) rows.push({device_id: "other", device_name: "Elsewhere", machine_id: "m2"})
            }
            return rows
        }

        // Fills the window for machine "m1" and shows it.
        function shown(options) {
            const o = options || {}
            main.input_device_control_enabled = o.enabled !== undefined ? o.enabled : true
            TestRows.set_input_devices(main, device_rows(o.rows !== undefined ? o.rows : 3))
            main.selected_machine_key = o.key !== undefined ? o.key : "node-1"
            main.selected_machine_device_id = "m1"
            main.selected_machine_name = o.name !== undefined ? o.name : "Studio PC"
            main.selected_machine_address = o.address !== undefined ? o.address : "192.168.1.20:19877"
            main.selected_machine_sharing = o.shared !== undefined ? o.shared : false
            main.selected_machine_online = o.online !== undefined ? o.online : true
            TestRows.fill_input_devices_window(main, devices)
            const w = createTemporaryObject(windowComponent, scene)
            verify(w !== null)
            w.show()
            waitForRendering(w.contentItem)
            tryCompare(w, "height", devices.window_height)
            recorder.clear()
            return w
        }

        function init() {
            mouseMove(scene, 1, 1)
        }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function rect(w, item) {
            const p = item.mapToItem(w.contentItem, 0, 0)
            return [p.x, p.y, item.width, item.height]
        }

        function existing_parts(w) {
            return parts.filter(name => part(w, name).item !== null)
        }

        function rows_of(w) {
            const out = []
            const collect = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const c = item.children[i]
                    if (c.objectName === "inputDeviceRow") out.push(c)
                    else collect(c)
                }
            }
            collect(w.contentItem)
            return out.sort((a, b) => a.row_index - b.row_index)
        }

        function pixel(w, x, y) {
            return grabImage(w.contentItem).pixel(x, y)
        }

        function compare_colour(actual, expected, what) {
            const e = Qt.color(expected)
            const near = (a, b) => Math.abs(a - b) <= 2 / 255
            verify(near(actual.r, e.r) && near(actual.g, e.g) && near(actual.b, e.b),
                   what + ": " + actual + ", expected " + expected)
        }

        function test_sizes_and_parts_data() {
            const on = ["InputDevicesDivider", "InputDevicesHeading"]
            return [
                {tag: "off, 0", enabled: false, rows: 0, h: 172, list: 28, scroll: false, parts: []},
                {tag: "off, 3", enabled: false, rows: 3, h: 172, list: 28, scroll: false, parts: []},
                {tag: "off, 9", enabled: false, rows: 9, h: 172, list: 28, scroll: false, parts: []},
                {tag: "on, 0", enabled: true, rows: 0, h: 272, list: 46, scroll: false,
                 parts: on.concat(["NoInputDevicesLabel"])},
                {tag: "on, 1", enabled: true, rows: 1, h: 272, list: 46, scroll: false,
                 parts: on.concat(["InputDeviceToggleHost"])},
                {tag: "on, 3", enabled: true, rows: 3, h: 380, list: 154, scroll: false,
                 parts: on.concat(["InputDeviceToggleHost"])},
                {tag: "on, 6", enabled: true, rows: 6, h: 542, list: 316, scroll: false,
                 parts: on.concat(["InputDeviceToggleHost"])},
                {tag: "on, 7", enabled: true, rows: 7, h: 560, list: 334, scroll: true,
                 parts: on.concat(["InputDeviceListPanel"])},
                {tag: "on, 9", enabled: true, rows: 9, h: 560, list: 334, scroll: true,
                 parts: on.concat(["InputDeviceListPanel"])},
            ]
        }

        function test_sizes_and_parts(data) {
            const w = shown({enabled: data.enabled, rows: data.rows})
            compare(devices.window_height, data.h)
            compare(devices.list_height, data.list)
            compare(devices.list_needs_scroll, data.scroll)
            compare([w.width, w.height], [360, data.h])
            compare([w.minimumWidth, w.minimumHeight], [360, data.h])
            compare(existing_parts(w), data.parts)
            // Nothing below the buttons without the device section; with it, the rows of "m1" only.
            compare(rows_of(w).length, data.enabled ? data.rows : 0)
            if (!data.enabled) {
                const shot = part(w, "inputDevicesScreenshotButton")
                compare(rect(w, shot)[1] + shot.height, 156)
            }
        }

        function test_empty_list_label() {
            const w = shown({rows: 0})
            const label = part(w, "noInputDevicesLabel")
            compare(rect(w, label), [16, 214, 328, 28])
            compare(label.text, "No input devices")
            compare(rect(w, part(w, "inputDevicesDivider")), [16, 168, 328, 1])
            compare(rect(w, part(w, "inputDevicesListHeading")), [16, 184, 328, 18])
        }

        function test_header_geometry_and_texts() {
            const w = shown({shared: false, online: true})
            const W = 360
            const rows = [["inputDevicesCard", [0, 0, W, 380]],
                          ["inputDevicesHeading", [16, 16, W - 56, 24]],
                          ["inputDevicesMachineLine", [16, 42, W - 56, 18]],
                          ["inputDevicesCloseButton", [W - 40, 14, 24, 24]],
                          ["inputDevicesSectionLabel", [16, 76, W - 32, 18]],
                          ["inputDevicesStateLine", [16, 100, W - 184, 22]],
                          ["inputDevicesSharingButton", [W - 158, 88, 96, 34]],
                          ["inputDevicesRemoveButton", [W - 54, 88, 38, 34]],
                          ["inputDevicesScreenshotButton", [16, 126, 112, 30]]]
            for (const [name, r] of rows) compare(rect(w, part(w, name)), r, name)
            const card = part(w, "inputDevicesCard")
            compare([card.color, card.border.color, card.border.width, card.radius],
                    [Qt.color("#ffffff"), Qt.color("#cfddef"), 1, 6])
            const heading = part(w, "inputDevicesHeading")
            compare([heading.text, heading.font.pixelSize, heading.font.weight], ["Studio PC", 17, 700])
            compare(w.title, "Studio PC")
            compare(part(w, "inputDevicesMachineLine").text, "192.168.1.20:19877  Online")
            compare(part(w, "inputDevicesStateLine").text, "Current state: Not shared")
            compare(part(w, "inputDevicesSectionLabel").text, "Input sharing setting")
            compare(part(w, "inputDevicesCloseButton").text, "x")
            compare(part(w, "inputDevicesScreenshotButton").text, "Screenshot")
            compare(part(w, "inputDevicesSharingButton").text, "Start sharing")
        }

        function test_machine_line_data() {
            return [{tag: "online", address: "10.0.0.2:19877", online: true, line: "10.0.0.2:19877  Online"},
                    {tag: "offline", address: "10.0.0.2:19877", online: false, line: "10.0.0.2:19877  Offline"},
                    {tag: "no address", address: "", online: true, line: "  Online"}]
        }

        function test_machine_line(data) {
            const w = shown({address: data.address, online: data.online})
            compare(part(w, "inputDevicesMachineLine").text, data.line)
        }

        function test_empty_key_makes_the_machine_buttons_inert() {
            const w = shown({key: "", shared: false})
            for (const name of ["inputDevicesSharingButton", "inputDevicesRemoveButton",
                                "inputDevicesScreenshotButton"]) {
                mouseClick(part(w, name))
            }
            compare(recorder.names, [])
            compare(devices.machine_shared, false)
            verify(w.visible)
            mouseClick(part(w, "inputDevicesCloseButton"))
            compare(recorder.names, ["input_devices_close"])
        }

        function test_two_sharing_clicks_go_there_and_back() {
            const w = shown({shared: false})
            const button = part(w, "inputDevicesSharingButton")
            const line = part(w, "inputDevicesStateLine")
            mouseClick(button)
            compare(line.text, "Current state: Shared")
            compare(button.text, "Stop sharing")
            compare([button.primary, button.secondary], [false, true])
            mouseClick(button)
            compare(recorder.names, ["input_devices_set_machine_sharing", "input_devices_set_machine_sharing"])
            compare(recorder.log[0].args, ["node-1", true])
            compare(recorder.log[1].args, ["node-1", false])
            // Each fires before the window flips its own state.
            compare(recorder.log[0].state.machine_shared, false)
            compare(recorder.log[1].state.machine_shared, true)
            compare(line.text, "Current state: Not shared")
            compare(button.text, "Start sharing")
        }

        function test_remove_and_screenshot_close_after_their_request_data() {
            return [{tag: "remove", button: "inputDevicesRemoveButton", first: "input_devices_remove"},
                    {tag: "screenshot", button: "inputDevicesScreenshotButton", first: "input_devices_screenshot"}]
        }

        function test_remove_and_screenshot_close_after_their_request(data) {
            const w = shown()
            mouseClick(part(w, data.button))
            compare(recorder.names, [data.first, "input_devices_close"])
            compare(recorder.log[0].args, ["node-1"])
            compare(recorder.log[1].args, [])
        }

        function test_device_buttons_ask_for_the_other_state() {
            const w = shown({rows: 3})
            const rows = rows_of(w)
            compare(rows.map(r => r.device_name), ["Keyboard 0", "Mouse 1", "Keyboard 2"])
            const withheld = findChild(rows[0], "inputDeviceShareButton")
            const shared = findChild(rows[1], "inputDeviceShareButton")
            compare([withheld.text, withheld.primary], ["Share", false])
            compare([shared.text, shared.primary], ["Shared", true])
            mouseClick(shared)
            mouseClick(withheld)
            compare(recorder.names, ["input_devices_set_device_shared", "input_devices_set_device_shared"])
            compare(recorder.log[0].args, ["m1", "dev-1", false])
            compare(recorder.log[1].args, ["m1", "dev-0", true])
            // The rows keep their look until the window is filled again.
            compare([withheld.text, withheld.primary], ["Share", false])
            compare([shared.text, shared.primary], ["Shared", true])
        }

        function test_default_record_row() {
            const row = createTemporaryObject(loneRow, scene)
            verify(row !== null)
            const sent = []
            row.device_toggled.connect((m, d, s) => sent.push([m, d, s]))
            const label = findChild(row, "inputDeviceRowLabel")
            const button = findChild(row, "inputDeviceShareButton")
            compare([label.text, button.text, button.primary], ["", "Share", false])
            mouseClick(button)
            compare(sent, [["", "", true]])
        }

        function test_row_geometry_data() {
            return [{tag: "sharing on", enabled: true, label: 328 - 104},
                    {tag: "sharing off", enabled: false, label: 328 - 24}]
        }

        function test_row_geometry(data) {
            const w = shown({rows: 3})
            const rows = rows_of(w)
            for (let i = 0; i < rows.length; ++i) {
                rows[i].device_sharing_enabled = data.enabled
                compare(rect(w, rows[i]), [16, 210 + 54 * i, 328, 46], "row " + i)
                const label = findChild(rows[i], "inputDeviceRowLabel")
                compare(rect(w, label), [16 + 12, 210 + 54 * i, data.label, 46], "label " + i)
                const button = findChild(rows[i], "InputDeviceShareButton").item
                if (data.enabled) compare(rect(w, button), [16 + 328 - 86, 210 + 54 * i + 8, 76, 30], "button " + i)
                else compare(button, null)
            }
            const card = rows[0]
            compare([card.color, card.border.color, card.border.width, card.radius],
                    [Qt.color("#f8fbff"), Qt.color("#e2ebf7"), 1, 7])
        }

        function test_scrolling_list_scrolls_36_and_never_sideways() {
            const w = shown({rows: 7})
            const view = part(w, "inputDeviceScrollView")
            const flick = view.contentItem
            compare(rect(w, part(w, "inputDeviceListPanel")), [16, 210, 328, 334])
            compare([flick.width, flick.height], [328, 334])
            compare([flick.contentWidth, flick.contentHeight], [328, 370])
            compare([flick.contentX, flick.contentY], [0, 0])
            // Both bars are there; the horizontal one has nothing to move.
            const vertical = part(w, "inputDeviceVerticalBar")
            const horizontal = part(w, "inputDeviceHorizontalBar")
            compare(horizontal.size, 1)
            verify(vertical.size < 1)
            const rows = rows_of(w)
            compare(rows.length, 7)
            compare(rows[6].mapToItem(flick.contentItem, 0, 0).y, 324)
            // Sideways first, then far past the end.
            mouseWheel(view, 100, 100, -360, 0)
            compare(flick.contentX, 0)
            for (let i = 0; i < 6; ++i) mouseWheel(view, 100, 100, 0, -120)
            tryCompare(flick, "contentY", 36)
            compare(flick.contentX, 0)
            // The last row lies fully in view, and its button still reaches the window.
            const last = rows[6].mapToItem(w.contentItem, 0, 0)
            compare([last.y, last.y + 46], [210 + 324 - 36, 544])
            mouseClick(findChild(rows[6], "inputDeviceShareButton"))
            compare(recorder.log[0].args, ["m1", "dev-6", true])
        }

        function test_sharing_button_colours_data() {
            return [{tag: "not shared", shared: false, colour: "#2863e6", caption: "Start sharing"},
                    {tag: "shared", shared: true, colour: "#5b6a81", caption: "Stop sharing"}]
        }

        function test_sharing_button_colours(data) {
            const w = shown({shared: data.shared})
            compare(part(w, "inputDevicesSharingButton").text, data.caption)
            compare_colour(pixel(w, 360 - 158 + 4, 88 + 4), data.colour, data.tag)
        }

        // The narrow buttons show every letter of their captions, on one line while a word fits; a
        // single word too wide for the 38 px remove button is split with a hyphen and keeps (about)
        // its size, never shrinking to a few pixels.
        function test_captions_keep_their_letters_data() {
            return [{tag: "Remove", button: "inputDevicesRemoveButton", prop: "remove_text", text: "Remove",
                     shown: "Re-\nmove", lines: 2, least: 11},
                    {tag: "削除", button: "inputDevicesRemoveButton", prop: "remove_text", text: "削除", lines: 1},
                    {tag: "Entfernen", button: "inputDevicesRemoveButton", prop: "remove_text", text: "Entfernen",
                     shown: "Ent-\nfernen", lines: 2, least: 10},
                    {tag: "Retirer", button: "inputDevicesRemoveButton", prop: "remove_text", text: "Retirer",
                     lines: 2, least: 10},
                    {tag: "Démarrer le partage", button: "inputDevicesSharingButton", prop: "start_sharing_text",
                     text: "Démarrer le partage", lines: 2},
                    {tag: "Start sharing", button: "inputDevicesSharingButton", prop: "start_sharing_text",
                     text: "Start sharing", lines: 1}]
        }

        function test_captions_keep_their_letters(data) {
            const w = shown({shared: false})
            devices[data.prop] = data.text
            const button = part(w, data.button)
            const caption = button.children[0]
            if (data.shown !== undefined) compare(caption.text, data.shown)
            compare(caption.text.replace("-\n", ""), data.text)
            compare(caption.Accessible.name, data.text)
            compare(caption.truncated, false)
            compare(caption.lineCount, data.lines)
            verify(caption.contentWidth <= button.width - 4, caption.contentWidth)
            verify(caption.contentHeight <= button.height, caption.contentHeight)
            if (data.least !== undefined) {
                // Drawn at least as wide as its wider line at that size.
                const lines = caption.text.split("\n")
                measure.font = caption.font
                measure.font.pixelSize = data.least
                let wider = 0
                for (const line of lines) {
                    measure.text = line
                    wider = Math.max(wider, measure.advanceWidth)
                }
                verify(caption.contentWidth >= wider - 0.5, caption.contentWidth + " < " + wider)
            }
        }

        function test_long_name_keeps_the_window_width() {
            const w = shown({name: "A machine with a very long display name that goes on and on and on"})
            compare(w.width, 360)
            compare(part(w, "inputDevicesHeading").width, 304)
        }
    }
}
