// The status card's pill: a rounded frame, a dot and a label, in an active (blue) or idle (slate) look.
import QtQuick
import QtQuick.Controls.Universal

Rectangle {
    id: pill

    property bool active: false
    property string text: ""

    color: active ? "#eff6ff" : "#f8fbff"
    border.color: active ? "#bfdbfe" : "#e2ebf7"
    border.width: 1
    radius: 14

    Rectangle {
        objectName: "statusPillDot"
        x: 14
        y: pill.height / 2 - 3
        width: 6
        height: 6
        radius: 3
        color: pill.active ? "#2863e6" : "#94a3b8"
    }

    Label {
        objectName: "statusPillLabel"
        x: 28
        width: pill.width - 42
        height: pill.height
        text: pill.text
        font.pixelSize: 12
        font.weight: 600
        color: pill.active ? "#2863e6" : "#64748b"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Wider than the pill, the centred label would lose both ends: it ends in an ellipsis instead.
        elide: Text.ElideRight
        clip: true
    }
}
