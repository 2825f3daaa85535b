import QtQuick
import QtTest
import Korvane
import KorvaneTest
import "window_focus.js" as WindowFocus

// The main window's left column: the status card's looks and geometry, the buttons, the settings form
// and the language selector driven by real keys and clicks, the tab order and the transfer badge.
Item {
    id: scene
    width: 900
    height: 700

    MainWindowState { id: state }

    CallbackRecorder {
        id: recorder
        target: state
        watch: ["share_name", "share_password", "run_at_login", "language_index", "manual_connect_open",
                "recent_connections_open", "input_devices_open", "file_menu_open", "machines_menu_open",
                "popup_anchor_x", "popup_anchor_y"]
    }

    Component {
        id: windowComponent
        MainWindow { app: state }
    }

    TestCase {
        id: test
        name: "LeftColumn"
        when: windowShown

        readonly property var languages: ["English", "简体中文", "繁體中文", "日本語", "Français", "Deutsch"]

        function init() {
            state.core_running = false
            state.sharing_enabled = false
            state.transfer_active = false
            state.status_text = "Starting..."
            state.status_badge_width = 88
            state.manual_connect_button_width = 84
            state.sharing_button_width = 96
            state.minimize_button_width = 96
            state.share_name = ""
            state.share_password = ""
            state.run_at_login = false
            state.language_model = languages
            state.language_index = 0
            state.transfer_text = ""
            for (const f of ["manual_connect_open", "recent_connections_open", "input_devices_open",
                             "file_menu_open", "machines_menu_open"])
                state[f] = false
            recorder.clear()
        }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        // A shown, active window whose content row is `c` high, so that keys reach it.
        function shown(c) {
            let w = createTemporaryObject(windowComponent, scene)
            verify(w !== null)
            w.visible = true
            w.height = c + part(w, "menuBarLoader").height
            tryCompare(w, "content_height", c)
            WindowFocus.activate(test, w)
            return w
        }

        function editor(w, name) { return findChild(part(w, name), "textInputFieldEditor") }

        function pixel(w, item, x, y) {
            const p = item.mapToItem(w.contentItem, x, y)
            return String(grabImage(w.contentItem).pixel(p.x, p.y))
        }

        function rect(item) { return [item.x, item.y, item.width, item.height] }

        function test_status_pill_and_sharing_button_looks_data() {
            return [
                {tag: "idle", running: false, sharing: false, frame: "#f8fbff", dot: "#94a3b8", label: "#64748b",
                 text: "Starting...", button: "#2863e6"},
                {tag: "running and sharing", running: true, sharing: true, frame: "#eff6ff", dot: "#2863e6",
                 label: "#2863e6", text: "Running", button: "#5b6a81"},
            ]
        }

        function test_status_pill_and_sharing_button_looks(data) {
            let w = shown(648)
            state.core_running = data.running
            state.sharing_enabled = data.sharing
            const pill = part(w, "statusPill")
            const label = findChild(pill, "statusPillLabel")
            compare(label.text, data.text)
            compare(rect(pill), [308 - 88, 15, 88, 28])
            compare(rect(label), [28, 0, 88 - 42, 28])
            compare(pixel(w, pill, 6, 14), data.frame, "pill frame")
            compare(pixel(w, findChild(pill, "statusPillDot"), 3, 3), data.dot, "dot")
            compare(String(label.color), data.label)
            const button = part(w, "sharingButton")
            compare(rect(button), [0, 276, 96, 40])
            compare(pixel(w, button, 4, 20), data.button, "sharing button")
            compare(part(w, "minimizeButton").x, 96 + 12)
        }

        function test_wider_widths_keep_the_right_edges() {
            let w = shown(648)
            state.status_badge_width = 140
            state.manual_connect_button_width = 130
            state.sharing_button_width = 120
            compare(rect(part(w, "statusPill")), [308 - 140, 15, 140, 28])
            compare(part(w, "statusSubtitle").width, 274 - 140)
            compare(rect(part(w, "manualConnectButton")), [308 - 130, 174, 130, 30])
            compare(part(w, "minimizeButton").x, 132)
        }

        function test_the_column_follows_the_content_height_data() {
            return [{tag: "648", c: 648}, {tag: "800", c: 800}]
        }

        function test_the_column_follows_the_content_height(data) {
            let w = shown(data.c)
            const C = data.c
            compare(rect(part(w, "languageSelector")), [0, C - 62, 132, 32])
            compare(rect(part(w, "focusSink")), [0, C - 25, 1, 1])
            compare(rect(part(w, "versionText")), [144, C - 52, 80, 18])
            compare(rect(part(w, "productName")), [242, C - 52, 80, 18])
            compare(part(w, "productName").text, "Korvane")
            compare(rect(part(w, "settingsCard")), [0, 339, 328, 224])
            compare(rect(part(w, "shareNameField")), [16, 64, 296, 42])
            compare(rect(part(w, "passwordField")), [16, 142, 296, 36])
            compare(rect(part(w, "runAtLoginBox")), [16, 188, 296, 24])
        }

        function test_manual_connect_sets_its_anchor_and_clears_the_other_popups() {
            let w = shown(648)
            state.recent_connections_open = true
            state.input_devices_open = true
            state.file_menu_open = true
            state.manual_connect_button_width = 100
            mouseClick(part(w, "manualConnectButton"), 10, 10)
            compare(recorder.names, ["show_manual_connect"])
            const at = recorder.log[0].state
            compare([at.popup_anchor_x, at.popup_anchor_y, at.manual_connect_open], [220, 262, true])
            // The other popups are still flagged while the handler runs, and cleared after it.
            compare([at.recent_connections_open, at.input_devices_open, at.file_menu_open], [true, true, true])
            compare([state.recent_connections_open, state.input_devices_open, state.file_menu_open,
                     state.machines_menu_open, state.manual_connect_open], [false, false, false, false, true])
            // The anchor is the button's lower-left corner in the content row.
            const b = part(w, "manualConnectButton")
            const corner = b.mapToItem(part(w, "contentRow"), 0, b.height)
            compare([corner.x, corner.y], [220, 262])
        }

        function test_the_buttons_fire_their_callbacks() {
            let w = shown(648)
            mouseClick(part(w, "sharingButton"), 10, 10)
            mouseClick(part(w, "minimizeButton"), 10, 10)
            compare(recorder.names, ["toggle_sharing", "minimize_to_tray"])
        }

        function test_typing_fires_one_edit_with_both_texts_data() {
            return [{tag: "share name", field: "shareNameField", expect: ["x", ""]},
                    {tag: "password", field: "passwordField", expect: ["", "x"]}]
        }

        function test_typing_fires_one_edit_with_both_texts(data) {
            let w = shown(648)
            mouseClick(editor(w, data.field))
            keyClick(Qt.Key_X)
            compare(recorder.names, ["share_settings_edited"])
            compare(recorder.log[0].args, data.expect)
            compare([recorder.log[0].state.share_name, recorder.log[0].state.share_password], data.expect)
            // Enter saves both texts; an empty field passes "", never its placeholder.
            keyClick(Qt.Key_Return)
            compare(recorder.names, ["share_settings_edited", "save_share_settings"])
            compare(recorder.log[1].args, data.expect)
        }

        function test_the_clear_button_empties_the_field_and_keeps_the_focus() {
            state.share_name = "office"
            let w = shown(648)
            const field = editor(w, "shareNameField")
            const cross = findChild(part(w, "shareNameField"), "textInputFieldTrailingButton")
            verify(!cross.visible)
            mouseClick(field, 20, field.height / 2)
            verify(cross.visible)
            mouseClick(cross)
            compare(recorder.names, ["share_settings_edited"])
            compare(recorder.log[0].args, ["", ""])
            compare(state.share_name, "")
            verify(field.activeFocus)
            verify(!cross.visible)
        }

        function test_the_password_stays_masked_until_revealed() {
            state.share_password = "secret"
            let w = shown(648)
            const field = editor(w, "passwordField")
            compare(field.echoMode, TextInput.Password)
            verify(field.displayText !== "secret")
            mouseClick(field, 20, field.height / 2)
            const eye = findChild(part(w, "passwordField"), "textInputFieldTrailingButton")
            verify(eye.visible)
            mouseClick(eye)
            compare(field.echoMode, TextInput.Normal)
            compare(field.displayText, "secret")
            verify(field.activeFocus)
            // It stays revealed while the focus moves away, until the eye is clicked again.
            mouseClick(editor(w, "shareNameField"))
            compare(field.echoMode, TextInput.Normal)
            mouseClick(field, 20, field.height / 2)
            mouseClick(eye)
            compare(field.echoMode, TextInput.Password)
            compare(recorder.names, [])
        }

        function test_the_context_menu_data() {
            return [{tag: "share name", field: "shareNameField", copies: true},
                    {tag: "password", field: "passwordField", copies: false}]
        }

        function test_the_context_menu(data) {
            state.share_name = "office"
            state.share_password = "office"
            let w = shown(648)
            const control = part(w, data.field)
            const field = editor(w, data.field)
            mouseClick(field, 20, field.height / 2)
            // A revealed password is still a password.
            if (!data.copies) mouseClick(findChild(control, "textInputFieldTrailingButton"))
            compare(field.echoMode, TextInput.Normal)
            mouseClick(field, 20, field.height / 2, Qt.RightButton)
            const menu = findChild(control, "textInputFieldMenu")
            tryVerify(() => menu.opened)
            findChild(control, "textInputFieldSelectAll").triggered()
            compare(field.selectedText, "office")
            compare(findChild(control, "textInputFieldCut").enabled, data.copies)
            compare(findChild(control, "textInputFieldCopy").enabled, data.copies)
            verify(findChild(control, "textInputFieldPaste") !== null)
            menu.close()
            tryVerify(() => !menu.visible)
            verify(field.activeFocus)
            // Nor do the keys for Cut take a password out.
            keySequence(StandardKey.Cut)
            compare(field.text, data.copies ? "" : "office")
        }

        function test_the_check_box_fires_its_new_state() {
            let w = shown(648)
            const box = part(w, "runAtLoginBox")
            mouseClick(box)
            compare(recorder.names, ["set_run_at_login"])
            compare(recorder.log[0].args, [true])
            compare(recorder.log[0].state.run_at_login, true)
            keyClick(Qt.Key_Space)
            compare(recorder.log[1].args, [false])
            // A write by the application moves the box and fires nothing.
            state.run_at_login = true
            compare(box.checked, true)
            compare(recorder.names.length, 2)
        }

        function test_picking_a_language_data() {
            return [{tag: "click", how: "click", from: 0}, {tag: "down key", how: "key", key: Qt.Key_Down, from: 0},
                    {tag: "up key", how: "key", key: Qt.Key_Up, from: 2}, {tag: "wheel", how: "wheel", from: 0}]
        }

        function test_picking_a_language(data) {
            state.language_index = data.from
            let w = shown(648)
            const combo = part(w, "languageSelector")
            if (data.how === "click") {
                mouseClick(combo)
                tryVerify(() => combo.popup.opened)
                const list = combo.popup.contentItem
                tryVerify(() => list.itemAtIndex(1) !== null)
                mouseClick(list.itemAtIndex(1))
            } else if (data.how === "key") {
                combo.forceActiveFocus(Qt.TabFocusReason)
                keyClick(data.key)
            } else {
                mouseWheel(combo, 20, 16, 0, -120)
            }
            compare(recorder.names, ["select_language"])
            compare(recorder.log[0].args, [languages[1]])
            compare(recorder.log[0].state.language_index, 1)
            compare(state.language_index, 1)
            tryVerify(() => part(w, "focusSink").activeFocus)
            // A write by the application moves the selection and fires nothing.
            state.language_index = 3
            compare(combo.currentIndex, 3)
            compare(combo.currentText, languages[3])
            compare(recorder.names, ["select_language"])
        }

        function test_application_writes_fire_nothing() {
            let w = shown(648)
            state.share_name = "lab"
            state.share_password = "pw"
            state.run_at_login = true
            state.language_index = 2
            compare(editor(w, "shareNameField").text, "lab")
            compare(editor(w, "passwordField").text, "pw")
            compare(part(w, "runAtLoginBox").checked, true)
            compare(part(w, "languageSelector").currentIndex, 2)
            compare(recorder.names, [])
            // After the user's edit the field still follows the application.
            mouseClick(editor(w, "shareNameField"))
            keyClick(Qt.Key_A)
            compare(state.share_name, "laba")
            state.share_name = "other"
            compare(editor(w, "shareNameField").text, "other")
        }

        function test_tab_order() {
            let w = shown(648)
            mouseClick(editor(w, "shareNameField"))
            const order = [editor(w, "passwordField"), part(w, "runAtLoginBox"), part(w, "focusSink"),
                           part(w, "languageSelector"), editor(w, "shareNameField")]
            for (const next of order) {
                keyClick(Qt.Key_Tab)
                tryVerify(() => next.activeFocus, 5000, next.objectName)
            }
            // A click on a button leaves the focus where it was.
            mouseClick(part(w, "minimizeButton"), 10, 10)
            verify(editor(w, "shareNameField").activeFocus)
        }

        function test_the_badge_shows_its_top_at_the_minimum_height() {
            let w = shown(648)
            state.transfer_label_text = "Transfer"
            state.transfer_text = "report.pdf " + "0123456789".repeat(10)
            state.transfer_active = true
            const badge = part(w, "transferBadgeLoader").item
            verify(badge !== null)
            const top = badge.mapToItem(part(w, "contentRow"), 0, 0)
            compare([top.x, top.y, badge.width, badge.height], [12, 626, 328, 54])
            const progress = findChild(badge, "transferProgress")
            compare([progress.x, progress.y, progress.width], [18, 30, 292])
            verify(progress.implicitWidth > 292)
            verify(progress.clip)
            compare(progress.elide, Text.ElideNone)
            // Rows 626 to 647 of the content row show the badge (right of its title); its frame begins
            // at x 12.
            const image = grabImage(part(w, "contentRow"))
            compare(image.height, 648)
            compare(String(image.pixel(12, 640)), "#bfdbfe")
            compare(String(image.pixel(300, 627)), "#edf5ff")
            compare(String(image.pixel(300, 647)), "#edf5ff")
            compare(String(image.pixel(300, 624)), "#f5f9ff")
            state.transfer_active = false
            compare(part(w, "transferBadgeLoader").item, null)
        }
    }
}
