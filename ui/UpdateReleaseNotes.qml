// The release notes of an update notice as rich text. A left release over a link hands its target on
// unchanged; what may be opened is the application's decision.
import QtQuick
import Korvane

Text {
    id: notes

    required property MainWindowState app

    textFormat: Text.RichText
    color: "#142134"
    linkColor: "#2863e6"
    // Rich text ignores linkColor; a style sheet before the notes colours their links.
    text: "<style>a { color: " + linkColor + "; }</style>" + app.update_notes_styled
    font.family: app.font_family || Qt.application.font.family
    // Word wrap, breaking a word only where it is longer than a line (a long link).
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    clip: true
    onLinkActivated: (link) => notes.app.open_link(link)

    // Takes no button: it only sets the pointer's shape while a link is under it.
    MouseArea {
        objectName: "linkCursorArea"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: notes.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
