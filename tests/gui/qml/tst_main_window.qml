import QtQuick
import QtTest
import Korvane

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
        name: "MainWindowGeometry"
        when: windowShown

        function test_content_height_follows_the_window() {
            let w = createTemporaryObject(windowComponent, scene)
            verify(w !== null)
            w.visible = true
            w.width = 1200
            w.height = 800
            // The menu bar takes its height off the top.
            const bar = findChild(w.contentItem, "menuBarLoader").height
            verify(bar > 0)
            tryCompare(w, "content_height", 800 - bar)
            tryCompare(w, "window_width", 1200)
        }

        function test_title_follows_the_state() {
            let w = createTemporaryObject(windowComponent, scene)
            state.window_title = "Korvane Input Share"
            compare(w.title, "Korvane Input Share")
        }
    }
}
