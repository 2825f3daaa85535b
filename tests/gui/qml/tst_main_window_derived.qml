import QtQuick
import QtTest
import Korvane

// The values that the main window's markup derives from the state, at the minimum size and with the
// update page shown and hidden.
Item {
    id: scene
    width: 900
    height: 700

    MainWindowState { id: state }

    Component {
        id: windowComponent
        MainWindow { app: state }
    }

    TestCase {
        name: "MainWindowDerived"
        when: windowShown

        function init() {
            state.update_page_visible = false
            state.update_page_height = 100
            state.update_webview_shown = false
            state.update_notice_inline = false
            state.recent_connections_button_width = 82
        }

        function shown() {
            let w = createTemporaryObject(windowComponent, scene)
            w.visible = true
            tryCompare(w, "content_height", 648)
            return w
        }

        function test_canvas_at_the_minimum_size() {
            let w = shown()
            compare(w.window_width, 882)
            compare(w.canvas_width, 518)
            compare(w.canvas_y, 12)
            compare(w.canvas_height, 648 - 24)
            compare(w.canvas_shadow_y, 20)
            compare(w.canvas_shadow_height, 648 - 32)
            compare(w.canvas_peer_count_x, 882 - 364 - 82 - 176)
        }

        function test_the_update_page_moves_the_canvas_down() {
            let w = shown()
            state.update_page_visible = true
            compare(w.canvas_y, 124)
            compare(w.canvas_height, w.content_height - 136)
            compare(w.canvas_shadow_y, 132)
            compare(w.canvas_shadow_height, w.content_height - 144)
            state.update_page_visible = false
            compare(w.canvas_y, 12)
            compare(w.canvas_height, w.content_height - 24)
        }

        function test_a_wider_window_widens_only_the_canvas() {
            let w = shown()
            w.width = 1200
            tryCompare(w, "window_width", 1200)
            compare(w.canvas_width, 836)
            state.recent_connections_button_width = 120
            compare(w.canvas_peer_count_x, 1200 - 364 - 120 - 176)
        }

        function test_a_pending_notice_hides_the_recent_connections_button() {
            let w = shown()
            verify(w.no_update_notice)
            state.update_notice_inline = true
            verify(!w.no_update_notice)
            state.update_notice_inline = false
            state.update_webview_shown = true
            verify(!w.no_update_notice)
        }

        function test_the_window_cannot_shrink_below_its_minimum() {
            let w = shown()
            compare(w.minimumWidth, 882)
            compare(w.minimumHeight, 648 + findChild(w.contentItem, "menuBarLoader").height)
        }
    }
}
