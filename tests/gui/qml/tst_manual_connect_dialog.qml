import QtQuick
import QtTest
import Korvane
import KorvaneTest
import "button_pixels.js" as Pixels
import "window_focus.js" as WindowFocus

// The manual-connect dialog at the 380 x 147 the application places it at: its places in window
// coordinates, connect-then-close by Enter and by Connect, close alone by Cancel, the field following
// the application's refill, and the buttons' looks.
Item {
    id: scene
    width: 400
    height: 300

    ManualConnectDialogState { id: state }

    WindowCallbackRecorder {
        id: recorder
        target: state
    }

    Component {
        id: dialogComponent
        ManualConnectDialog { app: state }
    }

    TestCase {
        id: test
        name: "ManualConnectDialog"
        when: windowShown

        function init() {
            state.address = ""
            state.dialog_title = "Manual Connect"
            state.cancel_button_text = "Cancel"
            state.connect_button_text = "Connect"
            recorder.clear()
        }

        // The callbacks fired so far, by name.
        function names() { return recorder.log.map((e) => e.name) }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function editor(w) { return findChild(part(w, "addressField"), "textInputFieldEditor") }

        function shown() {
            let w = createTemporaryObject(dialogComponent, scene)
            verify(w !== null)
            w.width = 380
            w.height = 147
            w.visible = true
            WindowFocus.activate(test, w)
            return w
        }

        function rect(w, item) {
            const p = item.mapToItem(w.contentItem, 0, 0)
            return [p.x, p.y, item.width, item.height]
        }

        // A click into an editor, and the keyboard there before typing starts.
        function focusEditor(target) {
            mouseClick(target)
            tryCompare(target, "activeFocus", true)
        }

        function type(text) {
            for (const c of text) keyClick(c)
        }

        function test_the_places_in_the_window() {
            let w = shown()
            compare(w.title, "Manual Connect")
            compare(rect(w, part(w, "area")), [8, 8, 364, 131])
            const label = part(w, "addressLabel")
            compare(rect(w, label).slice(0, 3), [30, 20, 320])
            compare([label.text, String(label.color), label.font.pixelSize], ["IP / IP:port", "#64748b", 12])
            compare(rect(w, part(w, "addressField")), [30, 38, 320, 32])
            compare(part(w, "addressField").placeholder, "192.168.8.10")
            compare(rect(w, part(w, "cancelButton")), [172, 89, 82, 30])
            compare(rect(w, part(w, "connectButton")), [266, 89, 86, 30])
        }

        function test_submit_connects_then_closes_data() {
            return [{tag: "Enter, empty field", typed: "", via: "enter"},
                    {tag: "Enter", typed: " 10.0.0.2:19877 ", via: "enter"},
                    {tag: "Connect, empty field", typed: "", via: "connect"},
                    {tag: "Connect", typed: "host", via: "connect"}]
        }

        function test_submit_connects_then_closes(data) {
            let w = shown()
            focusEditor(editor(w))
            type(data.typed)
            if (data.via === "enter") keyClick(Qt.Key_Return)
            else mouseClick(part(w, "connectButton"))
            compare(names(), ["manual_connect_connect", "manual_connect_close"])
            compare(recorder.log[0].args, [data.typed])
        }

        function test_cancel_only_closes() {
            let w = shown()
            focusEditor(editor(w))
            type("host")
            mouseClick(part(w, "cancelButton"))
            compare(names(), ["manual_connect_close"])
        }

        // After a Cancel the next showing refills the field with the last address used; what was typed
        // and dropped must not stay behind.
        function test_the_refill_replaces_what_was_typed() {
            state.address = "192.168.1.5"
            let w = shown()
            focusEditor(editor(w))
            type("9")
            compare(state.address, "192.168.1.59")
            state.address = "192.168.1.5"
            compare(editor(w).text, "192.168.1.5")
        }

        function test_the_buttons_look_plain_and_primary_with_their_captions_centred_data() {
            return [{tag: "Cancel", name: "cancelButton", bg: "#f5f9ff", hover: "#ffffff"},
                    {tag: "Connect", name: "connectButton", bg: "#2863e6", hover: "#1d4ed8"}]
        }

        function test_the_buttons_look_plain_and_primary_with_their_captions_centred(data) {
            let w = shown()
            const button = part(w, data.name)
            mouseMove(part(w, "addressLabel"), 1, 1)
            let image = grabImage(w.contentItem)
            compare(Pixels.background(image, w, button), data.bg)
            const c = Pixels.inkCentre(image, w, button)
            verify(c !== null)
            verify(Math.abs(c[0] - button.width / 2) <= 1.5 && Math.abs(c[1] - button.height / 2) <= 1.5, String(c))
            mouseMove(button, button.width / 2, button.height / 2)
            compare(Pixels.background(grabImage(w.contentItem), w, button), data.hover)
        }
    }
}
