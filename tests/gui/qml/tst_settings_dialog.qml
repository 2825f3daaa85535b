import QtQuick
import QtTest
import Korvane
import KorvaneTest
import "button_pixels.js" as Pixels
import "window_focus.js" as WindowFocus

// The settings dialog at the 390 x 249 the application places it at, filled as the start fills it:
// the boxes' geometry in window coordinates, the Save button's width, the submit by real keys and
// clicks, the masked password and the button's looks.
Item {
    id: scene
    width: 400
    height: 300

    SettingsDialogState { id: state }

    WindowCallbackRecorder {
        id: recorder
        target: state
    }

    Component {
        id: dialogComponent
        SettingsDialog { app: state }
    }

    TestCase {
        id: test
        name: "SettingsDialog"
        when: windowShown

        function init() {
            state.share_name = ""
            state.password = ""
            state.font_family = ""
            state.dialog_title = "Settings"
            state.share_name_label = "Share name"
            state.password_label = "Password"
            state.optional_placeholder = "Optional"
            state.save_button_text = "Save Settings"
            state.share_hint = "Set a share name before using Korvane. Password is optional."
            recorder.clear()
        }

        // The callbacks fired so far, by name.
        function names() { return recorder.log.map((e) => e.name) }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function editor(w, name) { return findChild(part(w, name), "textInputFieldEditor") }

        function shown() {
            let w = createTemporaryObject(dialogComponent, scene)
            verify(w !== null)
            w.width = 390
            w.height = 249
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

        function test_the_boxes_keep_their_minimums_at_the_placed_size() {
            let w = shown()
            compare([w.width, w.height, w.minimumHeight], [390, 249, 249])
            compare(w.title, "Settings")
            compare(rect(w, part(w, "shareHint")), [28, 20, 334, 32])
            compare(rect(w, part(w, "shareNameLabel")), [28, 60, 334, 18])
            compare(rect(w, part(w, "shareNameField")), [28, 80, 334, 32])
            compare(rect(w, part(w, "passwordLabel")), [28, 120, 334, 18])
            compare(rect(w, part(w, "passwordField")), [28, 140, 334, 32])
            compare(rect(w, part(w, "buttonRow")), [28, 207, 334, 30])
            compare(rect(w, part(w, "saveButton")), [244, 207, 118, 30])
            // The texts' looks.
            const hint = part(w, "shareHint")
            compare([String(hint.color), hint.font.pixelSize, hint.wrapMode, hint.verticalAlignment],
                    ["#64748b", 12, Text.WordWrap, Text.AlignVCenter])
            for (const name of ["shareNameLabel", "passwordLabel"]) {
                const label = part(w, name)
                compare([String(label.color), label.font.pixelSize, label.font.weight], ["#475569", 12, 600], name)
            }
            compare(part(w, "shareNameField").placeholder, "Share name")
            compare(part(w, "passwordField").placeholder, "Optional")
        }

        function test_the_save_button_fits_its_caption_data() {
            return [{tag: "English", text: "Save Settings", grows: false},
                    {tag: "short", text: "OK", grows: false},
                    {tag: "German", text: "Einstellungen speichern und übernehmen", grows: true}]
        }

        function test_the_save_button_fits_its_caption(data) {
            state.save_button_text = data.text
            let w = shown()
            const button = part(w, "saveButton")
            const measure = part(w, "saveMeasure")
            compare(measure.font.pixelSize, 11)
            compare(measure.font.weight, 600)
            if (data.grows) {
                verify(measure.implicitWidth + 16 > 118)
                compare(button.width, measure.implicitWidth + 16)
            } else {
                compare(button.width, 118)
            }
            // Right-aligned in the row, whatever its width.
            const r = rect(w, button)
            fuzzyCompare(r[0] + r[2], 362, 0.001)
            compare(r[1], 207)
            // The measure draws nothing: its box has no size and clips it.
            const box = part(w, "measuringBox")
            compare([box.width, box.height, box.clip], [0, 0, true])
        }

        function test_each_submit_sends_both_texts_untrimmed_data() {
            return [{tag: "Enter in the share name", via: "shareNameField"},
                    {tag: "Enter in the password", via: "passwordField"},
                    {tag: "the button", via: "saveButton"}]
        }

        function test_each_submit_sends_both_texts_untrimmed(data) {
            let w = shown()
            focusEditor(editor(w, "shareNameField"))
            type("  a  ")
            compare(state.share_name, "  a  ")
            if (data.via === "saveButton") {
                mouseClick(part(w, "saveButton"))
            } else {
                focusEditor(editor(w, data.via))
                keyClick(Qt.Key_Return)
            }
            compare(names(), ["settings_save"])
            compare(recorder.log[0].args, ["  a  ", ""])
        }

        function test_the_password_is_masked_and_offers_a_reveal_toggle() {
            state.share_name = "office"
            let w = shown()
            const field = editor(w, "passwordField")
            focusEditor(field)
            type("pw")
            compare(state.password, "pw")
            compare(field.echoMode, TextInput.Password)
            verify(field.displayText !== "pw")
            const eye = findChild(part(w, "passwordField"), "textInputFieldTrailingButton")
            verify(eye.visible)
            mouseClick(eye)
            compare(field.echoMode, TextInput.Normal)
            keyClick(Qt.Key_Return)
            compare(names(), ["settings_save"])
            compare(recorder.log[0].args, ["office", "pw"])
        }

        function test_the_fields_follow_what_the_application_writes() {
            let w = shown()
            focusEditor(editor(w, "shareNameField"))
            type("x")
            state.share_name = "office"
            compare(editor(w, "shareNameField").text, "office")
            state.password = "secret"
            compare(editor(w, "passwordField").text, "secret")
        }

        function test_the_save_button_looks_primary_with_its_caption_centred() {
            let w = shown()
            const button = part(w, "saveButton")
            mouseMove(part(w, "shareHint"), 1, 1)
            let image = grabImage(w.contentItem)
            compare(Pixels.background(image, w, button), "#2863e6")
            const c = Pixels.inkCentre(image, w, button)
            verify(c !== null)
            verify(Math.abs(c[0] - button.width / 2) <= 1.5 && Math.abs(c[1] - button.height / 2) <= 1.5, String(c))
            mouseMove(button, button.width / 2, button.height / 2)
            compare(Pixels.background(grabImage(w.contentItem), w, button), "#1d4ed8")
        }
    }
}
