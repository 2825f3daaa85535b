// The program's single-line text field: the style's TextField with what Qt 6.4's lacks, a clear button
// (a cross) in text mode, a reveal toggle (an eye) in password mode, and a context menu with Cut, Copy,
// Paste and Select All. `accepted` and `edited` carry the text; `edited` fires only for the user's own
// changes (typing, clearing, pasting, an assistive set-value), never for a write of `text`.
//
// Password mode keeps the typed text from everything beyond the field: Cut and Copy are off (the
// clipboard is shared with every peer), and assistive technology gets the role, the password state and
// the placeholder but never the text (see concealed_field_accessible.hpp).
import QtQuick
import QtQuick.Controls.Universal

Item {
    id: control

    property alias text: field.text
    property alias placeholder: field.placeholderText
    property bool password: false
    // Whether a password shows in plain characters; only the eye button changes it.
    property bool revealed: false
    readonly property alias field: field

    signal accepted(string text)
    signal edited(string text)

    implicitWidth: 160
    implicitHeight: field.implicitHeight

    TextField {
        id: field
        objectName: "textInputFieldEditor"

        // Read by the accessibility mend, which keeps this field's text from assistive technology.
        readonly property bool korvane_conceals_text: control.password

        // Set when TextInput reported an edit of its own during run_edit.
        property bool edit_reported: false

        // Runs a change the user asked for and fires `edited` once for it, whether or not TextInput
        // counts that change as an edit of its own.
        function run_edit(change) {
            const before = field.text
            edit_reported = false
            change()
            if (!edit_reported && field.text !== before) control.edited(field.text)
        }

        // The accessibility mend sets a concealed field's text through this: an assistive set-value is
        // the user's edit.
        function set_text_from_assistive(value) { run_edit(() => { field.text = value }) }

        anchors.fill: parent
        echoMode: control.password && !control.revealed ? TextInput.Password : TextInput.Normal
        rightPadding: trailing.visible ? trailing.width + 4 : leftPadding
        selectByMouse: true

        onAccepted: control.accepted(field.text)
        onTextEdited: {
            edit_reported = true
            control.edited(field.text)
        }

        // A revealed password is still a password: the keys for Cut and Copy do nothing.
        Keys.onPressed: (event) => {
            if (control.password && (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut)))
                event.accepted = true
        }

        // The cross or the eye at the trailing end, while the field has the keyboard and holds text. A
        // press here leaves the keyboard focus in the field.
        Item {
            id: trailing
            objectName: "textInputFieldTrailingButton"
            x: field.width - width - 4
            width: 28
            height: field.height
            visible: field.activeFocus && field.length > 0
                     && (control.password || (field.enabled && !field.readOnly))

            Image {
                anchors.centerIn: parent
                source: control.password ? "qrc:/korvane/icons/reveal.svg" : "qrc:/korvane/icons/clear.svg"
                sourceSize: Qt.size(16, 16)
                opacity: control.password && !control.revealed ? 0.6 : 1
            }

            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (control.password) {
                        control.revealed = !control.revealed
                        return
                    }
                    field.run_edit(() => field.clear())
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            cursorShape: Qt.IBeamCursor
            onPressed: (mouse) => {
                field.forceActiveFocus(Qt.MouseFocusReason)
                contextMenu.popup()
            }
        }

        Menu {
            id: contextMenu
            objectName: "textInputFieldMenu"

            MenuItem {
                objectName: "textInputFieldCut"
                text: "Cut"
                icon.source: "qrc:/korvane/icons/cut.svg"
                enabled: !control.password && !field.readOnly && field.selectedText.length > 0
                onTriggered: field.run_edit(() => field.cut())
            }
            MenuItem {
                objectName: "textInputFieldCopy"
                text: "Copy"
                icon.source: "qrc:/korvane/icons/copy.svg"
                enabled: !control.password && field.selectedText.length > 0
                onTriggered: field.copy()
            }
            MenuItem {
                objectName: "textInputFieldPaste"
                text: "Paste"
                icon.source: "qrc:/korvane/icons/paste.svg"
                enabled: field.canPaste
                onTriggered: field.run_edit(() => field.paste())
            }
            MenuItem {
                objectName: "textInputFieldSelectAll"
                text: "Select All"
                icon.source: "qrc:/korvane/icons/select-all.svg"
                enabled: field.length > 0
                onTriggered: field.selectAll()
            }
        }
    }
}
