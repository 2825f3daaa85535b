import QtQuick
import QtTest
import Korvane
import KorvaneTest

// The layout canvas and its cards: the frame, grid and card area for a window and panel size, the
// clip at the frame's edges, the cards' looks by pixel, and what presses on the canvas and on a card's
// parts outside the card area fire and write. The canvas stands alone here, inside a magenta backdrop
// that shows what the clip cuts away; the window-level drag is in layout_canvas_test.cpp.
Item {
    id: scene
    width: 1300
    height: 900

    MainWindowState { id: appState }

    CallbackRecorder {
        id: recorder
        target: appState
        watch: ["drag_active", "drag_node_key", "drag_offset_x", "drag_offset_y", "input_devices_open",
                "file_menu_open", "recent_connections_open", "machines_menu_open", "selected_machine_key",
                "input_devices_anchor_x", "input_devices_anchor_y"]
    }

    // What the application's press handler does, for the tests that need one: a left press starts a
    // drag of `drag_key`, a right press opens the devices.
    property string drag_key: ""
    Connections {
        target: recorder
        function onCalled(name, args) {
            if (name !== "layout_pointer_pressed")
                return
            if (args[0].button === 1 && scene.drag_key !== "") {
                appState.drag_active = true
                appState.drag_node_key = scene.drag_key
            } else if (args[0].button === 2 && scene.drag_key !== "") {
                appState.input_devices_open = true
            }
        }
    }

    Component {
        id: canvasComponent
        Rectangle {
            id: backdrop
            property alias canvas: canvas
            x: 8
            y: 8
            width: canvas.width + 40
            height: canvas.height + 40
            color: "#ff00ff"
            LayoutCanvas {
                id: canvas
                x: 20
                y: 20
                app: appState
                window_width: 882
                canvas_height: 624
            }
        }
    }

    Component {
        id: windowComponent
        MainWindow { app: appState }
    }

    TestCase {
        name: "LayoutCanvas"
        when: windowShown

        function init() {
            TestRows.set_screen_cards(appState, [])
            for (const f of ["drag_active", "input_devices_open", "file_menu_open", "recent_connections_open",
                             "machines_menu_open", "update_page_visible", "selected_machine_sharing",
                             "selected_machine_online"])
                appState[f] = false
            appState.drag_node_key = ""
            appState.drag_offset_x = 0
            appState.drag_offset_y = 0
            appState.input_devices_anchor_x = 0
            appState.input_devices_anchor_y = 0
            appState.selected_machine_key = ""
            appState.current_badge_width = 72
            appState.source_badge_width = 78
            scene.drag_key = ""
            recorder.clear()
        }

        function hex(c) { return String(c) }

        // The scene's own child that holds `item`: grabImage crops the window's pixels by an item's own
        // x and y, which are scene positions only for the scene's children.
        function sceneChildOf(item) {
            let at = item
            while (at.parent !== scene) at = at.parent
            return at
        }

        // Pixels of `item`'s coordinates.
        function pixels(item) {
            const holder = sceneChildOf(item)
            const image = grabImage(holder)
            return {pixel: (x, y) => {
                const p = item.mapToItem(holder, x, y)
                return hex(image.pixel(Math.floor(p.x), Math.floor(p.y)))
            }}
        }
        function rect(item) { return [item.x, item.y, item.width, item.height] }

        function part(root, name) {
            const found = findChild(root, name)
            verify(found !== null, name)
            return found
        }

        // A canvas for a window `w` wide and a panel `h` high, with `rows` as its cards.
        function canvasOf(w, h, rows) {
            let backdrop = createTemporaryObject(canvasComponent, scene)
            verify(backdrop !== null)
            backdrop.canvas.window_width = w
            backdrop.canvas.canvas_height = h
            TestRows.set_screen_cards(appState, rows || [])
            return backdrop.canvas
        }

        function cards(canvas) {
            const repeater = part(canvas, "cardRepeater")
            let out = []
            for (let i = 0; i < repeater.count; ++i) out.push(repeater.itemAt(i))
            return out
        }

        function row(fields) {
            return Object.assign({key: "device:a", name: "Desk", address: "10.0.0.2:19877", size_text: "1920x1080 DPI 1.00x",
                                  device_id: "a", state_text: "online / shared", x: 40, y: 40, width: 160, height: 120,
                                  removable: true, online: true, enabled: true, is_current: false, is_source: false},
                                 fields)
        }

        // Every line's rectangle, the frame's and the card area's for a window `w` wide and a panel `h` high.
        function checkGeometry(canvas, w, h) {
            const fw = w - 388, fh = h - 24
            compare([canvas.width, canvas.height], [fw, fh])
            compare(rect(part(canvas, "canvasClip")), [0, 0, fw, fh])
            verify(part(canvas, "canvasClip").clip)
            const vertical = part(canvas, "gridVerticalLines")
            compare(vertical.count, 13)
            for (let i = 0; i < 13; ++i)
                compare(rect(vertical.itemAt(i)), [fw * i / 13, 0, 1, fh], "vertical " + i)
            const horizontal = part(canvas, "gridHorizontalLines")
            compare(horizontal.count, 12)
            for (let i = 0; i < 12; ++i)
                compare(rect(horizontal.itemAt(i)), [0, fh * i / 12, fw, 1], "horizontal " + i)
            compare(rect(part(canvas, "cardArea")), [(fw - 500) * 0.5, (fh - 380) * 0.5, 500, 380])
            compare(rect(part(canvas, "canvasPointerArea")), [0, 0, 500, 380])
        }

        function test_geometry_data() {
            return [
                {tag: "882 x 648 window", w: 882, h: 624, areaX: -3},
                {tag: "1200 x 800 window", w: 1200, h: 776, areaX: 156},
                {tag: "frame as large as the card area", w: 888, h: 404, areaX: 0},
                {tag: "an odd frame", w: 1001, h: 701, areaX: 56.5},
            ]
        }

        function test_geometry(data) {
            const canvas = canvasOf(data.w, data.h)
            checkGeometry(canvas, data.w, data.h)
            compare(part(canvas, "cardArea").x, data.areaX)
            compare(canvas.color, "#eff6fd")
            compare(part(canvas, "gridVerticalLines").itemAt(1).color, "#dae7f6")
        }

        function test_the_window_places_the_canvas_and_a_resize_moves_the_grid() {
            let w = createTemporaryObject(windowComponent, scene)
            w.visible = true
            tryCompare(w, "content_height", 648)
            const canvas = part(w.contentItem, "canvasFrame")
            compare([canvas.x, canvas.y], [12, 12])
            checkGeometry(canvas, 882, 624)
            w.width = 1200
            w.height = 800 + part(w.contentItem, "menuBarLoader").height
            tryCompare(w, "content_height", 800)
            checkGeometry(canvas, 1200, 776)
            compare([canvas.origin_x, canvas.origin_y], [364 + 156, 24 + 186])
            appState.update_page_height = 100
            appState.update_page_visible = true
            // The panel is 112 lower and shorter; the origin follows its top offset.
            checkGeometry(canvas, 1200, 664)
            compare([canvas.origin_x, canvas.origin_y], [364 + 156, 136 + 130])
        }

        function test_the_frame_fills_its_backdrop_with_grid_and_background() {
            const canvas = canvasOf(888, 404)
            const image = grabImage(canvas.parent)
            // Frame from 20 to 520 and 20 to 400; lines at 0 and 500/13 = 38.46 columns in.
            compare(hex(image.pixel(19, 100)), "#ff00ff")
            compare(hex(image.pixel(20, 100)), "#dae7f6")
            compare(hex(image.pixel(30, 100)), "#eff6fd")
            compare(hex(image.pixel(30, 20)), "#dae7f6")
            compare(hex(image.pixel(519, 100)), "#eff6fd")
            compare(hex(image.pixel(520, 100)), "#ff00ff")
        }

        // At 882 the card area sticks out 3 px on each side; a card reaching beyond the frame is cut
        // at the frame's edge, while a card beyond the card area but inside the frame stays visible.
        function test_the_frame_clips_cards_at_its_edges() {
            const canvas = canvasOf(882, 624, [row({x: -60, y: 100, width: 120, height: 120}),
                                               row({key: "device:b", x: 430, y: 300, width: 120, height: 120})])
            compare(part(canvas, "cardArea").x, -3)
            compare(canvas.width, 494)
            const image = grabImage(canvas.parent)
            const frameLeft = 20, frameTop = 20
            const areaTop = frameTop + (600 - 380) / 2
            // The first card runs from frame x -63 to 57: cut at the frame's left edge. Samples lie
            // 105 px into a card, below its texts.
            compare(hex(image.pixel(frameLeft - 1, areaTop + 205)), "#ff00ff")
            compare(hex(image.pixel(frameLeft, areaTop + 205)), "#ffffff")
            compare(hex(image.pixel(frameLeft + 50, areaTop + 205)), "#ffffff")
            // The second from 427 to 547 across, where the frame ends at 494, and down from 300 to 420
            // of the card area: beyond its bottom (380) but inside the frame the card still shows.
            compare(hex(image.pixel(frameLeft + 450, areaTop + 405)), "#ffffff")
            compare(hex(image.pixel(frameLeft + 493, areaTop + 405)), "#ffffff")
            compare(hex(image.pixel(frameLeft + 494, areaTop + 405)), "#ff00ff")
        }

        function test_card_looks_data() {
            return [
                {tag: "offline remote", f: {online: false}, bg: "#e5ecf5", border: "#cfddef", state: "Offline"},
                {tag: "online remote", f: {}, bg: "#ffffff", border: "#2863e6", state: "Online"},
                {tag: "current, online", f: {is_current: true}, bg: "#eaf3ff", border: "#2863e6", state: "Online"},
                {tag: "current, offline", f: {is_current: true, online: false}, bg: "#eaf3ff", border: "#2863e6",
                 state: "Offline"},
                {tag: "this machine, online", f: {removable: false}, bg: "#ffffff", border: "#2863e6", state: "Local"},
                {tag: "this machine, offline", f: {removable: false, online: false}, bg: "#e5ecf5", border: "#cfddef",
                 state: "Local"},
                {tag: "source, offline", f: {is_source: true, online: false}, bg: "#e5ecf5", border: "#cfddef",
                 state: "Offline"},
            ]
        }

        function test_card_looks(data) {
            const canvas = canvasOf(1200, 776, [row(data.f)])
            const card = cards(canvas)[0]
            compare(rect(card), [40, 40, 160, 120])
            const image = pixels(card)
            compare(image.pixel(8, 112), data.bg, "background")
            compare(image.pixel(0, 60), data.border, "left border")
            compare(image.pixel(80, 0), data.border, "top border")
            compare(image.pixel(159, 60), data.border, "right border")
            compare(part(card, "stateText").text, data.state)
        }

        // Whether any pixel of `item`'s box, within `within`, has exactly `colour`.
        // Whether the text `item` is drawn in `colour` on `background`: small antialiased glyphs have
        // few pixels of the full colour, so the darkest pixel is taken, which must lie between the two
        // colours, the same share of the way in every channel where they differ.
        function inked(item, colour, background) {
            const image = pixels(item)
            let darkest = null, least = 4
            for (let y = 0; y < item.height; ++y)
                for (let x = 0; x < item.width; ++x) {
                    const p = Qt.color(image.pixel(x, y))
                    if (p.r + p.g + p.b < least) {
                        least = p.r + p.g + p.b
                        darkest = p
                    }
                }
            const c = Qt.color(colour), b = Qt.color(background)
            let shares = []
            for (const k of ["r", "g", "b"])
                if (Math.abs(b[k] - c[k]) > 0.1) shares.push((b[k] - darkest[k]) / (b[k] - c[k]))
            return Math.min(...shares) > 0.6 && Math.max(...shares) < 1.05 && Math.max(...shares) - Math.min(...shares) < 0.1
        }

        function test_texts_data() {
            return [
                {tag: "shared", enabled: true, sharing: "Shared", colour: "#2863e6", other: "#64748b"},
                {tag: "not shared", enabled: false, sharing: "Not shared", colour: "#64748b", other: "#2863e6"},
            ]
        }

        function test_texts(data) {
            const canvas = canvasOf(1200, 776, [row({enabled: data.enabled, name: "Desk", address: "10.0.0.2:19877"})])
            const card = cards(canvas)[0]
            const texts = [["nameText", 14, 10, 102, 20, "Desk", 12, 500, "#142134"],
                           ["addressText", 14, 32, 132, 16, "10.0.0.2:19877", 10, 400, "#64748b"],
                           ["sizeText", 14, 49, 132, 15, "1920x1080 DPI 1.00x", 9, 400, "#64748b"],
                           ["stateText", 14, 68, 132, 14, "Online", 10, 600, data.colour],
                           ["sharingText", 14, 82, 132, 14, data.sharing, 10, 600, data.colour]]
            for (const [name, x, y, w, h, text, size, weight, colour] of texts) {
                const t = part(card, name)
                compare(rect(t), [x, y, w, h], name)
                compare(t.text, text, name)
                compare(t.font.pixelSize, size, name)
                compare(t.font.weight, weight, name)
                compare(hex(t.color), colour, name)
                verify(t.clip, name)
                compare(t.elide, Text.ElideNone, name)
                compare(t.wrapMode, Text.NoWrap, name)
            }
            verify(inked(part(card, "stateText"), data.colour, "#ffffff"))
            verify(inked(part(card, "sharingText"), data.colour, "#ffffff"))
            verify(!inked(part(card, "sharingText"), data.other, "#ffffff"))
            // The names follow the language.
            appState.online_text = "En ligne"
            appState.not_shared_text = "Non partagé"
            appState.shared_text = "Partagé"
            compare(part(card, "stateText").text, "En ligne")
            compare(part(card, "sharingText").text, data.enabled ? "Partagé" : "Non partagé")
            appState.online_text = "Online"
            appState.shared_text = "Shared"
            appState.not_shared_text = "Not shared"
        }

        function test_a_long_text_is_cut_at_its_width() {
            const canvas = canvasOf(1200, 776, [row({name: "W".repeat(60), width: 160})])
            const name = part(cards(canvas)[0], "nameText")
            verify(name.contentWidth > name.width)
            compare(name.width, 102)
            verify(name.clip)
        }

        function test_badges_data() {
            return [
                {tag: "none", f: {}, shown: false, textWidth: 132},
                {tag: "current", f: {is_current: true}, shown: true, width: 72, bg: "#fafdff", border: "#2863e6",
                 text: "Current", colour: "#2863e6", textWidth: 160 - 114},
                {tag: "source", f: {is_source: true}, shown: true, width: 78, bg: "#fff7ed", border: "#d97706",
                 text: "Source", colour: "#b45309", textWidth: 160 - 120},
                {tag: "current and source", f: {is_current: true, is_source: true}, shown: true, width: 72,
                 bg: "#fafdff", border: "#2863e6", text: "Current", colour: "#2863e6", textWidth: 160 - 114},
            ]
        }

        function test_badges(data) {
            const canvas = canvasOf(1200, 776, [row(data.f)])
            const card = cards(canvas)[0]
            compare(part(card, "stateText").width, data.textWidth)
            compare(part(card, "sharingText").width, data.textWidth)
            const loader = part(card, "roleBadgeLoader")
            compare(loader.item !== null, data.shown)
            if (!data.shown)
                return
            const badge = loader.item
            // Right edge 14 inside the card's, bottom edge 14 above it.
            compare([loader.x, loader.y, badge.width, badge.height], [160 - data.width - 14, 120 - 36, data.width, 22])
            const text = part(badge, "badgeText")
            compare(text.text, data.text)
            compare(rect(text), [0, 0, data.width, 22])
            compare([text.font.pixelSize, text.font.weight], [11, 600])
            compare([text.horizontalAlignment, text.verticalAlignment], [Text.AlignHCenter, Text.AlignVCenter])
            const image = pixels(badge)
            compare(image.pixel(3, 11), data.bg, "badge background")
            compare(image.pixel(0, 11), data.border, "badge border")
            verify(inked(text, data.colour, data.bg), "badge text colour")
            // The badge's text and width follow the fitted widths and the language.
            if (data.f.is_current) appState.current_badge_width = 90
            else appState.source_badge_width = 90
            compare(loader.item.width, 90)
            compare(loader.x, 160 - 90 - 14)
            compare(part(card, "stateText").width, 160 - 90 - 42)
        }

        function test_the_badge_comes_and_goes_with_the_row() {
            const canvas = canvasOf(1200, 776, [row({})])
            const loader = part(cards(canvas)[0], "roleBadgeLoader")
            compare(loader.item, null)
            TestRows.set_screen_cards(appState, [row({is_source: true})])
            verify(part(cards(canvas)[0], "roleBadgeLoader").item !== null)
            TestRows.set_screen_cards(appState, [row({})])
            compare(part(cards(canvas)[0], "roleBadgeLoader").item, null)
        }

        function test_the_gear_data() {
            return [{tag: "shared", enabled: true, ring: "#2863e6", border: "#2863e6"},
                    {tag: "not shared", enabled: false, ring: "#64748b", border: "#cfddef"}]
        }

        function test_the_gear(data) {
            const canvas = canvasOf(1200, 776, [row({enabled: data.enabled})])
            const gear = part(cards(canvas)[0], "gearButton")
            compare(rect(gear), [160 - 38, 8, 24, 24])
            const icon = part(gear, "gearIcon")
            compare(rect(icon), [4.5, 4.5, 15, 15])
            tryCompare(icon, "status", Image.Ready)
            const image = pixels(gear)
            compare(image.pixel(0, 12), data.border, "border")
            compare(image.pixel(2, 12), "#f8fbff", "background")
            // The ring above the hole, and the hole itself.
            compare(image.pixel(12, 8), data.ring, "ring")
            compare(image.pixel(12, 12), "#f8fbff", "hole")
        }

        function test_the_gear_lights_up_under_the_pointer() {
            // A card beyond the card area's left edge, its gear outside the canvas's pointer area.
            const canvas = canvasOf(1200, 776, [row({x: -100, width: 90})])
            const gear = part(cards(canvas)[0], "gearButton")
            mouseMove(gear, 12, 2)
            tryVerify(() => pixels(gear).pixel(2, 12) === "#ffffff")
            mouseMove(canvas, 2, 2)
            tryVerify(() => pixels(gear).pixel(2, 12) === "#f8fbff")
        }

        // Presses in the canvas pointer area.

        function test_a_press_reports_its_point_and_button_data() {
            return [
                {tag: "left", button: Qt.LeftButton, code: 1},
                {tag: "middle", button: Qt.MiddleButton, code: 1},
                {tag: "right", button: Qt.RightButton, code: 2},
            ]
        }

        function test_a_press_reports_its_point_and_button(data) {
            const canvas = canvasOf(1200, 776)
            appState.update_page_height = 100
            appState.update_page_visible = true
            // The panel is the same height; only the origin's top offset changes.
            appState.drag_active = true
            appState.drag_node_key = "device:old"
            appState.drag_offset_x = 5
            const area = part(canvas, "canvasPointerArea")
            mousePress(area, 120, 80, data.button)
            compare(recorder.names, ["layout_pointer_pressed"])
            const e = recorder.log[0].args[0]
            compare([e.x, e.y, e.button], [120, 80, data.code])
            compare([e.window_x, e.window_y], [364 + (1200 - 888) * 0.5 + 120, 136 + (776 - 404) * 0.5 + 80])
            // The drag left over from before is cleared before the handler runs.
            const s = recorder.log[0].state
            compare([s.drag_active, s.drag_node_key, s.drag_offset_x], [false, "", 0])
            mouseRelease(area, 120, 80, data.button)
            compare(recorder.names, ["layout_pointer_pressed"])
        }

        function test_the_devices_show_when_the_handler_opened_them_data() {
            return [{tag: "opened", open: true, names: ["layout_pointer_pressed", "show_input_devices"]},
                    {tag: "not opened", open: false, names: ["layout_pointer_pressed"]}]
        }

        function test_the_devices_show_when_the_handler_opened_them(data) {
            const canvas = canvasOf(1200, 776)
            scene.drag_key = data.open ? "device:a" : ""
            const area = part(canvas, "canvasPointerArea")
            mousePress(area, 50, 50, Qt.RightButton)
            mouseRelease(area, 50, 50, Qt.RightButton)
            compare(recorder.names, data.names)
        }

        function test_an_empty_canvas_still_reports_presses() {
            const canvas = canvasOf(882, 624)
            compare(cards(canvas).length, 0)
            mouseClick(part(canvas, "canvasPointerArea"), 250, 190)
            compare(recorder.names, ["layout_pointer_pressed"])
        }

        function test_a_drag_the_handler_started_follows_the_pointer_and_drops_data() {
            return [
                {tag: "in place", steps: [], dx: 0, dy: 0, releaseButton: Qt.LeftButton},
                {tag: "by (40, 25)", steps: [[10, 5], [25, 15], [40, 25]], dx: 40, dy: 25, releaseButton: Qt.LeftButton},
                {tag: "out of the frame", steps: [[-150, -100], [-300, -200]], dx: -300, dy: -200,
                 releaseButton: Qt.LeftButton},
            ]
        }

        function test_a_drag_the_handler_started_follows_the_pointer_and_drops(data) {
            const canvas = canvasOf(1200, 776, [row({}), row({key: "device:b", x: 300})])
            scene.drag_key = "device:a"
            const area = part(canvas, "canvasPointerArea")
            const [first, second] = cards(canvas)
            mousePress(area, 100, 100)
            compare(appState.drag_active, true)
            for (const [dx, dy] of data.steps) {
                mouseMove(area, 100 + dx, 100 + dy)
                compare([appState.drag_offset_x, appState.drag_offset_y], [dx, dy])
                compare([first.x, first.y], [40 + dx, 40 + dy])
                compare([second.x, second.y], [300, 40])
                compare(recorder.names, ["layout_pointer_pressed"])
            }
            mouseRelease(area, 100 + data.dx, 100 + data.dy, data.releaseButton)
            compare(recorder.names, ["layout_pointer_pressed", "screen_drag_dropped"])
            compare(recorder.log[1].args[0], {node_key: "device:a", x: data.dx, y: data.dy})
            compare([appState.drag_active, appState.drag_node_key, appState.drag_offset_x, appState.drag_offset_y], [false, "", 0, 0])
            compare([first.x, first.y], [40, 40])
        }

        function test_a_move_or_release_without_a_drag_changes_nothing() {
            const canvas = canvasOf(1200, 776, [row({})])
            const area = part(canvas, "canvasPointerArea")
            mousePress(area, 100, 100)
            mouseMove(area, 150, 120)
            compare([appState.drag_offset_x, appState.drag_offset_y], [0, 0])
            mouseRelease(area, 150, 120)
            compare(recorder.names, ["layout_pointer_pressed"])
            compare(cards(canvas)[0].x, 40)
        }

        // A card beyond the card area: at 1200 the card area starts 156 px into the frame, so a card at
        // x -120, 100 wide, lies with its gear and most of its body left of it, inside the frame.

        function outsideCanvas(fields) {
            return canvasOf(1200, 776, [row(Object.assign({key: "device:out", x: -120, y: 60, width: 100, height: 110,
                                                            device_id: "out", name: "Laptop", address: "10.0.0.9:19877",
                                                            state_text: "offline / stopped", online: false,
                                                            enabled: false}, fields || {})),
                                        row({key: "device:other", x: 200})])
        }

        function test_a_left_press_outside_the_card_area_starts_the_cards_drag() {
            const canvas = outsideCanvas()
            const card = cards(canvas)[0]
            const pointer = part(card, "cardPointerArea")
            appState.drag_offset_x = 7
            mousePress(pointer, 20, 90)
            compare(recorder.names, ["close_popup_windows", "screen_drag_started"])
            compare(recorder.log[0].state.drag_active, false)
            compare(recorder.log[1].args, ["device:out"])
            const s = recorder.log[1].state
            compare([s.drag_active, s.drag_node_key, s.drag_offset_x, s.drag_offset_y], [true, "device:out", 0, 0])
            // The card follows the pointer one to one, though it moves under it.
            for (const [dx, dy] of [[10, 5], [25, 15], [40, 25]]) {
                mouseMove(pointer, 20 + dx - (card.x + 120), 90 + dy - (card.y - 60))
                compare([appState.drag_offset_x, appState.drag_offset_y], [dx, dy])
                compare([card.x, card.y], [-120 + dx, 60 + dy])
            }
            mouseRelease(pointer, 20 + 40 - (card.x + 120), 90 + 25 - (card.y - 60))
            compare(recorder.names, ["close_popup_windows", "screen_drag_started", "screen_drag_dropped"])
            compare(recorder.log[2].args[0], {node_key: "device:out", x: 40, y: 25})
            compare([appState.drag_active, appState.drag_node_key, appState.drag_offset_x], [false, "", 0])
            compare(card.x, -120)
        }

        function test_other_presses_and_releases_on_a_card_do_nothing() {
            const canvas = outsideCanvas()
            const pointer = part(cards(canvas)[0], "cardPointerArea")
            // Idle, and while another machine is dragged.
            for (const key of ["", "device:other"]) {
                appState.drag_active = key !== ""
                appState.drag_node_key = key
                mousePress(pointer, 20, 90, Qt.MiddleButton)
                mouseRelease(pointer, 20, 90, Qt.MiddleButton)
                compare(recorder.names, [])
                compare([appState.drag_active, appState.drag_node_key], [key !== "", key])
            }
        }

        function test_a_right_press_during_the_cards_drag_ends_it_without_a_drop() {
            const canvas = outsideCanvas()
            const pointer = part(cards(canvas)[0], "cardPointerArea")
            mousePress(pointer, 20, 90)
            mouseMove(pointer, 25, 92)
            verify(appState.drag_active)
            mousePress(pointer, 25, 92, Qt.RightButton)
            compare([appState.drag_active, appState.drag_node_key, appState.drag_offset_x], [false, "", 0])
            mouseRelease(pointer, 25, 92, Qt.RightButton)
            mouseRelease(pointer, 25, 92, Qt.LeftButton)
            compare(recorder.names, ["close_popup_windows", "screen_drag_started", "show_input_devices"])
        }

        function test_a_right_press_on_a_card_selects_its_machine_and_opens_its_devices() {
            const canvas = outsideCanvas()
            const card = cards(canvas)[0]
            appState.drag_active = true
            appState.drag_node_key = "device:out"
            appState.drag_offset_x = 30
            appState.drag_offset_y = 10
            appState.file_menu_open = true
            appState.recent_connections_open = true
            appState.machines_menu_open = true
            // The card is drawn at its drag offset; the press lands 20, 30 into it as drawn.
            compare(card.x, -90)
            mousePress(part(card, "cardPointerArea"), 20, 30, Qt.RightButton)
            compare(recorder.names, ["show_input_devices"])
            const s = recorder.log[0].state
            compare([s.drag_active, s.drag_node_key], [false, ""])
            compare(s.input_devices_open, true)
            compare([s.file_menu_open, s.recent_connections_open, s.machines_menu_open], [true, true, true])
            // The anchor is the pointer's point in the content row: the origin, the card as drawn, the press.
            compare([s.input_devices_anchor_x, s.input_devices_anchor_y],
                    [canvas.origin_x - 90 + 20, canvas.origin_y + 70 + 30])
            compare([appState.selected_machine_key, appState.selected_machine_device_id, appState.selected_machine_name,
                     appState.selected_machine_address, appState.selected_machine_status_text, appState.selected_machine_sharing,
                     appState.selected_machine_online],
                    ["device:out", "out", "Laptop", "10.0.0.9:19877", "offline / stopped", false, false])
            compare([appState.file_menu_open, appState.recent_connections_open, appState.machines_menu_open], [false, false, false])
            compare([appState.drag_offset_x, appState.drag_offset_y], [0, 0])
            mouseRelease(part(card, "cardPointerArea"), 20, 30, Qt.RightButton)
            compare(recorder.names, ["show_input_devices"])
        }

        function test_a_gear_click_anchors_beside_the_card_and_keeps_the_drag() {
            const canvas = outsideCanvas({enabled: true, online: true})
            const card = cards(canvas)[0]
            appState.drag_active = true
            appState.drag_node_key = "device:other"
            appState.drag_offset_x = 12
            appState.machines_menu_open = true
            mouseClick(part(card, "gearButton"), 12, 12)
            compare(recorder.names, ["show_input_devices"])
            const s = recorder.log[0].state
            compare([s.input_devices_anchor_x, s.input_devices_anchor_y],
                    [canvas.origin_x - 120 + 100 + 8, canvas.origin_y + 60 + 8])
            compare(s.input_devices_open, true)
            compare(s.machines_menu_open, true)
            compare(appState.machines_menu_open, false)
            compare([appState.selected_machine_key, appState.selected_machine_sharing, appState.selected_machine_online],
                    ["device:out", true, true])
            compare([appState.drag_active, appState.drag_node_key, appState.drag_offset_x], [true, "device:other", 12])
        }
    }
}
