import QtQuick
import QtTest
import Korvane
import KorvaneTest

// The recent-connections popup: its card, heading and close button, the rows' places and sizes as the
// list grows, scrolls and widens, a row's Restore, and the title.
Item {
    id: scene
    width: 600
    height: 500

    MainWindowState { id: main }
    RecentConnectionsWindowState { id: state }
    WindowCallbackRecorder { id: recorder; target: state }

    Component {
        id: windowComponent
        RecentConnectionsWindow { app: state }
    }

    TestCase {
        name: "RecentConnectionsWindow"
        when: windowShown

        function init() {
            state.recent_connections_text = "Recent Connections"
            state.restore_text = "Restore"
            TestRows.set_recent_connections(main, [])
            state.rows = main.recent_connections_model
            recorder.clear()
        }

        function rows(n, detail) {
            let out = []
            for (let i = 0; i < n; ++i)
                out.push({node_key: "key-" + i, name: "Machine " + i,
                          detail: detail !== undefined ? detail : "Machine " + i + "\n10.0.0." + i + ":19877  online"})
            TestRows.set_recent_connections(main, out)
        }

        function shown(width, height) {
            let w = createTemporaryObject(windowComponent, scene)
            verify(w !== null)
            w.width = width
            w.height = height
            w.visible = true
            tryCompare(w, "width", width)
            tryCompare(w, "height", height)
            waitForRendering(w.contentItem)
            return w
        }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function rowItems(w) {
            let out = []
            const stack = part(w, "recentRowStack")
            for (let i = 0; i < stack.children.length; ++i)
                if (stack.children[i].objectName === "recentConnectionRow") out.push(stack.children[i])
            return out
        }

        function rect(item) { return [item.x, item.y, item.width, item.height] }

        function test_frame_and_an_empty_list() {
            let w = shown(300, 320)
            compare(w.minimumWidth, 300)
            compare(w.minimumHeight, 180)
            verify(w.flags & Qt.FramelessWindowHint)
            verify(w.flags & Qt.WindowStaysOnTopHint)
            compare(String(w.color), "#ffffff")
            const card = part(w, "recentCard")
            compare(rect(card), [0, 0, 300, 320])
            compare(card.radius, 8)
            compare(card.border.width, 1)
            compare(String(card.border.color), "#cfddef")
            const heading = part(w, "recentHeading")
            compare(rect(heading), [16, 14, 242, 24])
            compare(heading.font.pixelSize, 13)
            compare(heading.font.weight, 600)
            compare(String(heading.color), "#142134")
            compare(rect(part(w, "recentCloseButton")), [262, 10, 24, 24])
            compare(part(w, "recentCloseButton").text, "x")
            compare(rect(part(w, "recentListArea")), [12, 48, 276, 260])
            compare(rowItems(w).length, 0)
            // No placeholder: the list area is the card's white all over.
            const area = part(w, "recentListArea")
            const image = grabImage(w.contentItem)
            for (let y = 50; y < 300; y += 10)
                for (let x = 14; x < 286; x += 10)
                    compare(String(image.pixel(x, y)), "#ffffff", "list area at " + x + ", " + y)
        }

        function test_three_rows_and_the_third_restores() {
            rows(3)
            let w = shown(300, 320)
            const items = rowItems(w)
            compare(items.length, 3)
            for (let i = 0; i < 3; ++i) {
                compare(rect(items[i]), [0, i * 48, 276, 42])
                compare(items[i].row_index, i)
            }
            const row = items[2]
            compare(String(row.color), "#f8fbff")
            compare(String(row.border.color), "#e2ebf7")
            compare(row.radius, 6)
            const name = findChild(row, "recentRowName")
            compare(rect(name), [10, 7, 190, 16])
            compare(name.text, "Machine 2")
            compare(name.font.pixelSize, 12)
            compare(name.font.weight, 600)
            compare(String(name.color), "#334155")
            const detail = findChild(row, "recentRowDetail")
            compare(rect(detail), [10, 24, 190, 14])
            compare(detail.font.pixelSize, 10)
            compare(String(detail.color), "#8090a5")
            const restore = findChild(row, "recentRowRestore")
            compare(rect(restore), [206, 8, 58, 26])
            compare(restore.text, "Restore")
            verify(restore.compact && !restore.primary && !restore.secondary)
            mouseClick(restore, 29, 13)
            compare(recorder.log.length, 1)
            compare(recorder.log[0].name, "recent_connections_restore")
            compare(recorder.log[0].args, ["key-2"])
        }

        function test_eight_rows_scroll_under_a_fixed_heading() {
            rows(8)
            let w = shown(300, 320)
            const scroll = part(w, "recentScroll")
            const flick = scroll.contentItem
            compare(flick.contentHeight, 8 * 42 + 7 * 6)
            compare(flick.contentY, 0)
            const heading = part(w, "recentHeading")
            const close = part(w, "recentCloseButton")
            mouseWheel(scroll, 100, 100, 0, -360)
            tryVerify(() => flick.contentY > 0)
            flick.contentY = flick.contentHeight - flick.height
            waitForRendering(w.contentItem)
            compare(rect(heading), [16, 14, 242, 24])
            compare(rect(close), [262, 10, 24, 24])
            // The last row is now in view and takes its click; the rows above the list area are cut.
            const last = rowItems(w)[7]
            const p = last.mapToItem(w.contentItem, 0, 0)
            verify(p.y + 42 <= 308 && p.y >= 48, "last row at " + p.y)
            mouseClick(findChild(last, "recentRowRestore"), 29, 13)
            compare(recorder.log[0].args, ["key-7"])
            const image = grabImage(w.contentItem)
            for (let x = 14; x < 286; x += 4)
                compare(String(image.pixel(x, 45)), "#ffffff", "above the list area at " + x)
        }

        function test_widening_moves_restore_and_lengthens_the_lines() {
            rows(3)
            let w = shown(400, 320)
            for (const row of rowItems(w)) {
                compare(row.width, 376)
                compare(findChild(row, "recentRowName").width, 290)
                compare(findChild(row, "recentRowDetail").width, 290)
                compare(findChild(row, "recentRowRestore").x, 306)
            }
            compare(part(w, "recentHeading").width, 342)
            compare(part(w, "recentCloseButton").x, 362)
        }

        function test_a_detail_of_several_lines_shows_its_first() {
            rows(1, "Desk\n10.0.0.9:19877  offline\n1920x1080 scale=1.000  pos=(0, 0)\nstopped")
            let w = shown(300, 320)
            const row = rowItems(w)[0]
            const detail = findChild(row, "recentRowDetail")
            compare(detail.lineCount, 1)
            verify(detail.truncated)
            compare(detail.height, 14)
            compare(row.height, 42)
            compare(detail.y, 24)
            // Nothing of the detail is drawn below its line.
            const image = grabImage(w.contentItem)
            const origin = row.mapToItem(w.contentItem, 0, 0)
            for (let y = 38; y < 41; ++y)
                for (let x = 10; x < 200; ++x)
                    compare(String(image.pixel(origin.x + x, origin.y + y)), "#f8fbff",
                            "below the detail at " + x + ", " + y)
        }

        function test_title_follows_the_heading_and_close_fires() {
            let w = shown(300, 320)
            compare(w.title, "Recent Connections")
            state.recent_connections_text = "最近连接"
            compare(w.title, "最近连接")
            compare(part(w, "recentHeading").text, "最近连接")
            mouseClick(part(w, "recentCloseButton"), 12, 12)
            compare(recorder.log.length, 1)
            compare(recorder.log[0].name, "recent_connections_close")
            compare(recorder.log[0].args, [])
        }
    }
}
