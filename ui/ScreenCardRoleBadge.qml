// The role badge of a screen card: "Current" on the current input machine's screen, else "Source" on
// the input source's; a card that is both shows "Current".
import QtQuick
import QtQuick.Controls.Universal
import Korvane

Rectangle {
    id: badge

    required property MainWindowState app
    required property bool current
    required property real badge_width

    width: badge_width
    height: 22
    color: current ? "#fafdff" : "#fff7ed"
    border.width: 1
    border.color: current ? "#2863e6" : "#d97706"
    radius: 5

    Label {
        objectName: "badgeText"
        width: badge.badge_width
        height: 22
        text: badge.current ? badge.app.current_badge_text : badge.app.source_badge_text
        font.family: badge.app.font_family || Qt.application.font.family
        font.pixelSize: 11
        font.weight: 600
        color: badge.current ? "#2863e6" : "#b45309"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        clip: true
    }
}
