// One keyboard or mouse: a card with the device's name and, while per-device sharing is on, a button
// that asks for the other state. The row never changes its own record; it shows a new state only when
// its model delivers one.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

Rectangle {
    id: row

    // The row's InputDeviceRowData record and its index in the model, both set by the repeater; without
    // a record the row shows the default one (empty texts, not shared).
    property var row_data: null
    property int row_index: 0
    property string share_text: "Share"
    property string shared_text: "Shared"
    property bool device_sharing_enabled: false

    readonly property string device_id: field("device_id", "")
    readonly property string device_name: field("device_name", "")
    readonly property string machine_id: field("machine_id", "")
    readonly property bool shared: field("shared", false)

    signal device_toggled(string machine_id, string device_id, bool shared)

    function field(name, fallback) {
        const v = row_data ? row_data[name] : undefined
        return v === undefined || v === null ? fallback : v
    }

    objectName: "inputDeviceRow"
    Layout.minimumHeight: 46
    Layout.maximumHeight: 46
    Layout.preferredHeight: 46
    Layout.fillHeight: true
    implicitHeight: 46
    color: "#f8fbff"
    border.width: 1
    border.color: "#e2ebf7"
    radius: 7

    Label {
        objectName: "inputDeviceRowLabel"
        x: 12
        width: row.device_sharing_enabled ? row.width - 104 : row.width - 24
        height: 46
        text: row.device_name
        font.pixelSize: 12
        color: "#475569"
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Loader {
        objectName: "InputDeviceShareButton"
        active: row.device_sharing_enabled
        sourceComponent: Component {
            ButtonControl {
                objectName: "inputDeviceShareButton"
                x: row.width - 86; y: 8; width: 76; height: 30
                compact: true
                primary: row.shared
                text: row.shared ? row.shared_text : row.share_text
                onClicked: row.device_toggled(row.machine_id, row.device_id, !row.shared)
            }
        }
    }
}
