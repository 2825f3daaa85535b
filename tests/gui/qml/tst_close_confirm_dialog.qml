import QtQuick
import QtTest
import Korvane
import KorvaneTest
import "button_pixels.js" as Pixels
import "window_focus.js" as WindowFocus

// The close dialog at the 390 x 133 the application places it at: its places in window coordinates,
// one callback per button, no keys, and the three buttons' looks.
Item {
    id: scene
    width: 400
    height: 300

    CloseConfirmDialogState { id: state }

    WindowCallbackRecorder {
        id: recorder
        target: state
    }

    Component {
        id: dialogComponent
        CloseConfirmDialog { app: state }
    }

    TestCase {
        id: test
        name: "CloseConfirmDialog"
        when: windowShown

        function init() {
            state.app_title = "Korvane"
            state.dialog_title = "Close Korvane"
            state.message_text = "Minimize Korvane to the tray, or quit it completely?"
            state.minimize_button_text = "Minimize"
            state.quit_button_text = "Quit"
            state.cancel_button_text = "Cancel"
            recorder.clear()
        }

        // The callbacks fired so far, by name.
        function names() { return recorder.log.map((e) => e.name) }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function shown() {
            let w = createTemporaryObject(dialogComponent, scene)
            verify(w !== null)
            w.width = 390
            w.height = 133
            w.visible = true
            WindowFocus.activate(test, w)
            return w
        }

        function rect(w, item) {
            const p = item.mapToItem(w.contentItem, 0, 0)
            return [p.x, p.y, item.width, item.height]
        }

        function test_the_places_in_the_window() {
            let w = shown()
            compare(w.title, "Close Korvane")
            const message = part(w, "message")
            compare(rect(w, message), [30, 20, 330, 36])
            compare([String(message.color), message.font.pixelSize, message.font.weight, message.wrapMode,
                     message.verticalAlignment], ["#64748b", 12, 500, Text.WordWrap, Text.AlignVCenter])
            compare(rect(w, part(w, "minimizeButton")), [94, 75, 112, 30])
            compare(rect(w, part(w, "quitButton")), [214, 75, 74, 30])
            compare(rect(w, part(w, "cancelButton")), [296, 75, 66, 30])
        }

        function test_each_button_fires_its_callback_once_data() {
            return [{tag: "Minimize", name: "minimizeButton", callback: "close_dialog_minimize"},
                    {tag: "Quit", name: "quitButton", callback: "close_dialog_quit"},
                    {tag: "Cancel", name: "cancelButton", callback: "close_dialog_cancel"}]
        }

        function test_each_button_fires_its_callback_once(data) {
            let w = shown()
            mouseClick(part(w, data.name))
            compare(names(), [data.callback])
        }

        // Captions that do not fit the fixed widths widen their buttons (German at this machine's fonts;
        // the session test checks that nothing is cut); the row stays right-aligned with its gaps, and a
        // caption that fits keeps its button's width.
        function test_long_captions_widen_their_buttons() {
            state.minimize_button_text = "In Tray minimieren"
            state.quit_button_text = "Beenden"
            state.cancel_button_text = "Abbrechen"
            let w = shown()
            const m = rect(w, part(w, "minimizeButton"))
            const q = rect(w, part(w, "quitButton"))
            const c = rect(w, part(w, "cancelButton"))
            verify(m[2] > 112 && c[2] > 66, m[2] + " " + c[2])
            compare(q[2], 74)
            fuzzyCompare(c[0] + c[2], 362, 0.001)
            fuzzyCompare(q[0] + q[2] + 8, c[0], 0.001)
            fuzzyCompare(m[0] + m[2] + 8, q[0], 0.001)
            for (const b of [m, q, c]) compare(b[1], 75)
        }

        function test_enter_and_escape_do_nothing() {
            let w = shown()
            mouseClick(part(w, "message"))
            for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Escape, Qt.Key_Space]) keyClick(key)
            compare(names(), [])
            verify(w.visible)
        }

        function test_a_long_message_wraps_inside_its_box() {
            state.message_text = "Korvane in den Infobereich minimieren oder vollständig beenden? Die Freigabe läuft weiter."
            let w = shown()
            const message = part(w, "message")
            verify(message.lineCount >= 2)
            compare(message.height, 36)
        }

        function test_the_buttons_looks_with_their_captions_centred_data() {
            return [{tag: "Minimize", name: "minimizeButton", bg: "#f5f9ff", hover: "#ffffff"},
                    {tag: "Quit", name: "quitButton", bg: "#5b6a81", hover: "#53627a"},
                    {tag: "Cancel", name: "cancelButton", bg: "#f5f9ff", hover: "#ffffff"}]
        }

        function test_the_buttons_looks_with_their_captions_centred(data) {
            let w = shown()
            const button = part(w, data.name)
            mouseMove(part(w, "message"), 1, 1)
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
