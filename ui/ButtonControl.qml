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

    // A Label, not a Text: it takes the window's default font family. A caption wider than its box
    // first takes most of the padding, then wraps at its spaces and shrinks (down to 8 px) rather
    // than lose letters; one word too long even at 8 px breaks where it must. The narrowest buttons
    // leave 22 px for their caption.
    Label {
        id: caption
        readonly property bool overflows: natural.advanceWidth > body.width - 16
        readonly property bool breaks_word: overflows && body.text.indexOf(" ") < 0
                                            && natural.advanceWidth * minimumPixelSize / font.pixelSize > body.width - 4
        x: overflows ? 2 : 8
        width: body.width - 2 * x
        // A caption that fits stays a plain single line.
        fontSizeMode: overflows ? Text.Fit : Text.FixedSize
        minimumPixelSize: 8
        wrapMode: !overflows ? Text.NoWrap : breaks_word ? Text.WrapAnywhere : Text.WordWrap
        height: body.height
        text: body.text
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
