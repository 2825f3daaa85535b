// The program's own push button: a bordered body, a centred caption and a hit area. It keeps only its
// hover state, takes no keyboard focus (it is no AbstractButton) and looks the same in light and dark
// schemes. Only the caption is exposed to assistive technology, as text.
import QtQuick
import QtQuick.Controls.Universal

Rectangle {
    id: body

    property bool compact: false
    property bool primary: false
    // Ignored while primary is set.
    property bool secondary: false
    property string text: ""

    signal clicked()

    readonly property bool filled: primary || secondary

    color: primary ? (hit.containsMouse ? "#1d4ed8" : "#2863e6")
                   : secondary ? (hit.containsMouse ? "#53627a" : "#5b6a81")
                               : (hit.containsMouse ? "#ffffff" : "#f5f9ff")
    border.width: 1
    border.color: primary ? "#2863e6" : "#e2ebf7"
    radius: compact ? 6 : 8

    // The caption's width at its own size, to tell whether it fits its box.
    TextMetrics {
        id: natural
        font: caption.font
        text: body.text
    }

    // A single word too wide for the whole inside of the button ("Remove" in a 38 px button), split
    // over two lines with a hyphen, so that it keeps its size instead of shrinking to a few pixels.
    // A break lies before a consonant that a vowel follows and never inside ch, ck, sh, ph or th; at
    // least two letters stay before it and three after it. Of the breaks, the one whose wider line is
    // the narrowest wins. Empty when the caption needs no break or has none.
    readonly property string hyphenated: {
        const word = body.text
        if (!caption.overflows || word.indexOf(" ") >= 0 || natural.advanceWidth <= body.width - 4) return ""
        const vowel = (c) => "aeiouyàâäáéèêëíìîïóòôöúùûüÿœæ".indexOf(c.toLowerCase()) >= 0
        const letter = (c) => c.toLowerCase() !== c.toUpperCase()
        const consonant = (c) => letter(c) && !vowel(c)
        let best = ""
        let best_width = Infinity
        for (let i = 2; i + 3 <= word.length; ++i) {
            const before = word[i - 1].toLowerCase()
            const at = word[i].toLowerCase()
            if (!letter(before) || !consonant(at) || !vowel(word[i + 1])) continue
            if ((at === "h" && "cspt".indexOf(before) >= 0) || (at === "k" && before === "c")) continue
            const first = word.slice(0, i) + "-"
            const second = word.slice(i)
            const wider = Math.max(metrics.advanceWidth(first), metrics.advanceWidth(second))
            if (wider < best_width) {
                best_width = wider
                best = first + "\n" + second
            }
        }
        return best
    }

    FontMetrics {
        id: metrics
        font: caption.font
    }

    // A Label, not a Text: it takes the window's default font family. A caption wider than its box
    // first takes most of the padding, then wraps at its spaces (or at a hyphen, see above) and
    // shrinks (down to 8 px) rather than lose letters; one word too long even at 8 px breaks where it
    // must. The narrowest buttons leave 22 px for their caption.
    Label {
        id: caption
        readonly property bool overflows: natural.advanceWidth > body.width - 16
        readonly property bool breaks_word: overflows && body.text.indexOf(" ") < 0 && body.hyphenated === ""
                                            && natural.advanceWidth * minimumPixelSize / font.pixelSize > body.width - 4
        x: overflows ? 2 : 8
        width: body.width - 2 * x
        // A caption that fits stays a plain single line.
        fontSizeMode: overflows ? Text.Fit : Text.FixedSize
        minimumPixelSize: 8
        wrapMode: !overflows || body.hyphenated !== "" ? Text.NoWrap
                                                      : breaks_word ? Text.WrapAnywhere : Text.WordWrap
        height: body.height
        text: body.hyphenated !== "" ? body.hyphenated : body.text
        // Read as the caption itself, never as its split form.
        Accessible.name: body.text
        font.pixelSize: body.compact ? 11 : 13
        font.weight: body.filled ? 600 : 500
        color: body.filled ? "#fafdff" : "#475569"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // A caption wider than the button ends in an ellipsis; clipped while centred it would lose
        // both of its ends.
        elide: Text.ElideRight
        clip: true
    }

    MouseArea {
        id: hit
        anchors.fill: parent
        hoverEnabled: true
        onClicked: body.clicked()
    }
}
