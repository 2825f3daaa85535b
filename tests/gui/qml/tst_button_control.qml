import QtQuick
import QtTest
import Korvane
import KorvaneTest

// The shared push button's looks by pixel: each variant with and without hover, in the light and the
// dark scheme, and its click.
Item {
    id: scene
    width: 400
    height: 200

    Component {
        id: buttonComponent
        ButtonControl {
            x: 20
            y: 20
            width: 140
            height: 34
            text: "MWMW"
        }
    }

    TestCase {
        name: "ButtonControl"
        when: windowShown

        function hex(c) { return String(c) }

        // Whether any pixel of the caption's box has exactly `colour`.
        function captionHas(image, button, colour) {
            for (let y = 4; y < button.height - 4; ++y)
                for (let x = 8; x < button.width - 8; ++x)
                    if (hex(image.pixel(x, y)) === colour) return true
            return false
        }

        function looks_data() {
            const rows = [
                {tag: "primary", primary: true, secondary: false,
                 bg: "#2863e6", hoverBg: "#1d4ed8", border: "#2863e6", caption: "#fafdff"},
                {tag: "secondary", primary: false, secondary: true,
                 bg: "#5b6a81", hoverBg: "#53627a", border: "#e2ebf7", caption: "#fafdff"},
                {tag: "plain", primary: false, secondary: false,
                 bg: "#f5f9ff", hoverBg: "#ffffff", border: "#e2ebf7", caption: "#475569"},
                {tag: "primary over secondary", primary: true, secondary: true,
                 bg: "#2863e6", hoverBg: "#1d4ed8", border: "#2863e6", caption: "#fafdff"},
            ]
            let out = []
            for (const dark of [false, true])
                for (const compact of [false, true])
                    for (const r of rows) {
                        let row = Object.assign({}, r)
                        row.tag = r.tag + (compact ? ", compact" : "") + (dark ? ", dark scheme" : "")
                        row.compact = compact
                        row.dark = dark
                        out.push(row)
                    }
            return out
        }

        function check(button, bg, border, caption) {
            let image = grabImage(button)
            // Inside the body beside the caption, and the middle of the left and top border lines.
            compare(hex(image.pixel(4, button.height / 2)), bg, "background")
            compare(hex(image.pixel(0, button.height / 2)), border, "left border")
            compare(hex(image.pixel(button.width / 2, 0)), border, "top border")
            verify(captionHas(image, button, caption), "caption " + caption)
        }

        function test_looks_data() { return looks_data() }

        function test_looks(data) {
            TestPlatform.set_dark_palette(data.dark)
            let button = createTemporaryObject(buttonComponent, scene,
                                               {primary: data.primary, secondary: data.secondary, compact: data.compact})
            compare(button.radius, data.compact ? 6 : 8)
            compare(button.border.width, 1)
            waitForRendering(button)
            check(button, data.bg, data.border, data.caption)
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => hex(grabImage(button).pixel(4, button.height / 2)) === data.hoverBg)
            check(button, data.hoverBg, data.border, data.caption)
            mouseMove(scene, scene.width - 5, scene.height - 5)
            tryVerify(() => hex(grabImage(button).pixel(4, button.height / 2)) === data.bg)
            TestPlatform.set_dark_palette(false)
        }

        function test_caption_size_and_weight_data() {
            return [
                {tag: "plain", compact: false, primary: false, size: 13, weight: 500},
                {tag: "plain compact", compact: true, primary: false, size: 11, weight: 500},
                {tag: "primary", compact: false, primary: true, size: 13, weight: 600},
                {tag: "primary compact", compact: true, primary: true, size: 11, weight: 600},
            ]
        }

        function test_caption_size_and_weight(data) {
            let button = createTemporaryObject(buttonComponent, scene, {compact: data.compact, primary: data.primary})
            const caption = button.children[0]
            compare(caption.text, "MWMW")
            compare(caption.font.pixelSize, data.size)
            compare(caption.font.weight, data.weight)
            compare([caption.x, caption.y, caption.width, caption.height], [8, 0, 124, 34])
        }

        // A single word too wide for the button's inside splits before a consonant that a vowel
        // follows, never inside "ch", keeping two letters before the break and three after it; the
        // break whose wider line is narrowest wins. Without such a break, or with room, no split.
        function test_single_words_split_with_a_hyphen_data() {
            return [
                {tag: "Remove", text: "Remove", width: 38, shown: "Re-\nmove"},
                {tag: "Entfernen", text: "Entfernen", width: 38, shown: "Ent-\nfernen"},
                {tag: "Wiederherstellen", text: "Wiederherstellen", width: 58, shown: "Wieder-\nherstellen"},
                {tag: "no break outside ch", text: "Löschen", width: 38, shown: "Löschen"},
                {tag: "fits inside", text: "Restaurer", width: 58, shown: "Restaurer"},
                {tag: "two words", text: "Stop sharing", width: 38, shown: "Stop sharing"},
                {tag: "fits its box", text: "Remove", width: 140, shown: "Remove"},
            ]
        }

        function test_single_words_split_with_a_hyphen(data) {
            let button = createTemporaryObject(buttonComponent, scene,
                                               {compact: true, text: data.text, width: data.width})
            const caption = button.children[0]
            compare(caption.text, data.shown)
            compare(caption.Accessible.name, data.text)
        }

        function test_clicks_data() {
            return [{tag: "with a caption", text: "Connect"}, {tag: "without a caption", text: ""}]
        }

        function test_clicks(data) {
            let button = createTemporaryObject(buttonComponent, scene, {text: data.text})
            let clicks = createTemporaryObject(spyComponent, scene, {target: button, signalName: "clicked"})
            waitForRendering(button)
            compare(hex(grabImage(button).pixel(4, button.height / 2)), "#f5f9ff")
            mouseClick(button, 30, 10)
            compare(clicks.count, 1)
            // A press that leaves the button before the release is no click.
            mousePress(button, 30, 10)
            mouseMove(scene, 390, 190)
            mouseRelease(scene, 390, 190)
            compare(clicks.count, 1)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
