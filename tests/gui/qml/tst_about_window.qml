import QtQuick
import QtTest
import Korvane
import KorvaneTest
import "window_focus.js" as WindowFocus

// The About window: the places of its elements with and without the further contact line, the address
// box's width and its read-only selectable field, the web-site link's text, the hover looks and the
// four actions.
Item {
    id: scene
    width: 600
    height: 500

    AboutWindowState { id: state }
    WindowCallbackRecorder { id: recorder; target: state }

    Component {
        id: windowComponent
        AboutWindow { app: state }
    }

    // Where pasted text lands, to read the clipboard.
    TextInput { id: pasteTarget; width: 300; height: 20 }

    TestCase {
        id: test
        name: "AboutWindow"
        when: windowShown

        function init() {
            state.extra_contact_text = ""
            state.contact_address_text = "support@korvane.example"
            state.website_label_text = "Official website"
            state.website_address_text = "https://korvane.example/"
            state.version_text = "1.2.3"
            pasteTarget.text = ""
            recorder.clear()
        }

        function shown() {
            let w = createTemporaryObject(windowComponent, scene)
            verify(w !== null)
            w.width = 390
            w.height = w.window_height
            w.visible = true
            tryCompare(w, "height", w.window_height)
            waitForRendering(w.contentItem)
            return w
        }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function rect(item) { return [item.x, item.y, item.width, item.height] }

        function pixel(w, item, x, y) {
            const p = item.mapToItem(w.contentItem, x, y)
            return String(grabImage(w.contentItem).pixel(p.x, p.y))
        }

        // Every pixel of the item as the window draws it.
        function pixels(w, item) {
            const image = grabImage(w.contentItem)
            const p = item.mapToItem(w.contentItem, 0, 0)
            let out = []
            for (let y = 0; y < item.height; ++y)
                for (let x = 0; x < item.width; ++x) out.push(String(image.pixel(p.x + x, p.y + y)))
            return out.join(" ")
        }

        // Elements above the further contact line keep their place; those below move down by e.
        function layout(e) {
            return [
                ["aboutContent", [8, 8, 374, 225 + e - 16]],
                ["aboutTagline", [22, 10, 330, 28]],
                ["aboutContactLabel", [22, 42, 72, 22]],
                ["aboutEmailAction", [292, 42, 60, 22]],
                ["aboutVersionLine", [22, e + 64, 330, 18]],
                ["aboutProductLine", [22, e + 84, 330, 18]],
                ["aboutCreditLine", [22, e + 126, 330, 18]],
                ["aboutToolkitLink", [22, e + 146, 116, 18]],
                ["aboutOkButton", [276, 225 + e - 16 - 50, 78, 30]],
            ]
        }

        function test_layout_data() {
            return [{tag: "without the further line", extra: "", e: 0, height: 225},
                    {tag: "with the further line", extra: "中文支持：support@korvane.example", e: 22, height: 247}]
        }

        function test_layout(data) {
            state.extra_contact_text = data.extra
            let w = shown()
            compare(w.extra_line_height, data.e)
            compare(w.window_height, data.height)
            compare(w.minimumHeight, data.height)
            compare(w.minimumWidth, 390)
            compare(w.height, data.height)
            for (const [name, r] of layout(data.e)) compare(rect(part(w, name)), r, name)
            const link = part(w, "aboutWebsiteLink")
            compare([link.x, link.y, link.height], [22, data.e + 104, 18])
            const loader = part(w, "aboutExtraContactLoader")
            compare(loader.active, data.e > 0)
            if (data.e > 0) {
                compare(rect(loader), [22, 64, 330, 22])
                compare(loader.item.text, data.extra)
                compare(String(loader.item.color), "#475569")
                compare(loader.item.wrapMode, Text.WordWrap)
            } else {
                compare(loader.item, null)
            }
            const ok = part(w, "aboutOkButton")
            verify(ok.compact && ok.primary)
            compare(ok.text, "OK")
            compare(part(w, "aboutVersionLine").text, "Version: 1.2.3")
            compare(part(w, "aboutProductLine").text, "Korvane")
            compare(w.title, "About")
        }

        function test_the_further_line_comes_and_goes() {
            let w = shown()
            state.extra_contact_text = "中文支援：support@korvane.example"
            compare(w.window_height, 247)
            verify(part(w, "aboutExtraContactLoader").item !== null)
            compare(part(w, "aboutCreditLine").y, 148)
            state.extra_contact_text = ""
            compare(w.window_height, 225)
            compare(part(w, "aboutExtraContactLoader").item, null)
            compare(part(w, "aboutCreditLine").y, 126)
        }

        function test_address_box_width_data() {
            return [{tag: "short address", address: "a@b.c", capped: false},
                    {tag: "long address", address: "someone.with.a.very.long.name@support.korvane.example", capped: true}]
        }

        function test_address_box_width(data) {
            state.contact_address_text = data.address
            let w = shown()
            const natural = part(w, "aboutAddressMeasure").implicitWidth
            const expected = data.capped ? 184 : natural + 1
            if (data.capped) verify(natural + 1 > 184)
            compare(w.address_box_width, expected)
            const box = part(w, "aboutAddressBox")
            compare(rect(box), [94, 41, expected, 22])
            compare(rect(part(w, "aboutAddressField")), [0, 0, expected, 22])
            compare(rect(part(w, "aboutAddressUnderline")), [0, 19, expected, 1])
            // The Email action keeps its place whatever the address.
            compare(part(w, "aboutEmailAction").x, 292)
            verify(box.x + box.width <= 292 - 14)
        }

        function test_the_address_is_selectable_and_read_only() {
            state.contact_address_text = "someone.with.a.very.long.name@support.korvane.example"
            let w = shown()
            WindowFocus.activate(test, w)
            const field = part(w, "aboutAddressField")
            verify(field.readOnly)
            compare(String(field.color), "#2863e6")
            compare(String(field.selectedTextColor), "#142134")
            compare(String(field.selectionColor), "#bfdbfe")
            mouseClick(field, 10, 11)
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            compare(field.selectedText, state.contact_address_text)
            keyClick(Qt.Key_C, Qt.ControlModifier)
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Delete)
            compare(field.text, state.contact_address_text)
            pasteTarget.paste()
            compare(pasteTarget.text, state.contact_address_text)
            // A drag selects too.
            field.deselect()
            mouseDrag(field, 2, 11, 60, 0)
            verify(field.selectedText.length > 0)
        }

        function test_the_web_site_link_text_data() {
            return [{tag: "empty texts", label: "", address: "", text: ": "},
                    {tag: "both texts", label: "Official website", address: "https://korvane.example/",
                     text: "Official website: https://korvane.example/"}]
        }

        function test_the_web_site_link_text(data) {
            state.website_label_text = data.label
            state.website_address_text = data.address
            let w = shown()
            const link = part(w, "aboutWebsiteLink")
            compare(link.text, data.text)
            compare(w.website_link_width, link.implicitWidth)
            compare(link.width, Math.min(link.implicitWidth, 330))
            compare(part(w, "aboutWebsiteHitArea").width, link.width)
            compare(part(w, "aboutWebsiteHitArea").cursorShape, Qt.PointingHandCursor)
        }

        function test_hover_looks() {
            let w = shown()
            const email = part(w, "aboutEmailAction")
            const toolkit = part(w, "aboutToolkitLink")
            const link = part(w, "aboutWebsiteLink")
            // The corners beside the captions: the rounded fill, not the text.
            compare(pixel(w, email, 5, 11), "#ffffff")
            compare(pixel(w, toolkit, 58, 1), "#ffffff")
            const linkBefore = pixels(w, link)
            mouseMove(email, 30, 11)
            tryVerify(() => pixel(w, email, 5, 11) === "#eff6ff")
            compare(pixel(w, toolkit, 58, 1), "#ffffff")
            mouseMove(toolkit, 58, 9)
            tryVerify(() => pixel(w, toolkit, 58, 1) === "#eff6ff")
            tryVerify(() => pixel(w, email, 5, 11) === "#ffffff")
            mouseMove(link, 10, 9)
            tryVerify(() => pixel(w, toolkit, 58, 1) === "#ffffff")
            compare(pixels(w, link), linkBefore, "the link's pixels")
        }

        function test_each_action_fires_once() {
            let w = shown()
            const actions = [["aboutEmailAction", "about_open_email"],
                             ["aboutWebsiteLink", "about_open_website"],
                             ["aboutToolkitLink", "about_open_toolkit_site"],
                             ["aboutOkButton", "about_close"]]
            for (const [name, callback] of actions) {
                recorder.clear()
                const item = part(w, name)
                mouseClick(item, Math.min(item.width / 2, 20), item.height / 2)
                compare(recorder.log.length, 1, name)
                compare(recorder.log[0].name, callback)
                compare(recorder.log[0].args, [])
            }
        }
    }
}
