// The share-name and password dialog: a hint, two labelled fields and the Save button, laid out in
// boxes. The application places it 390 x 249, less than the 265 that the boxes' minimums add up to
// with the window's padding: the boxes keep their minimums and run into the bottom padding, so the
// button row ends 12 px above the window's edge.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

ApplicationWindow {
    id: root
    required property SettingsDialogState app

    // The palette of this window's standard widgets, made with the window before its items bind to it.
    readonly property StylePaletteGlobal style_palette: StylePaletteGlobal {}

    title: app.dialog_title
    color: "#ffffff"
    width: 390
    height: 249
    minimumWidth: 216
    minimumHeight: 249
    visible: false
    font.family: app.font_family || Qt.application.font.family
    Universal.theme: style_palette.dark ? Universal.Dark : Universal.Light
    Universal.accent: style_palette.accent

    onClosing: (close) => { close.accepted = app.close_requested() }

    // Enter in either field and the button: both texts as they stand.
    function submit() { root.app.settings_save(shareNameField.text, passwordField.text) }

    // A label above a field: 12 px, weight 600.
    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.minimumHeight: 18
        Layout.maximumHeight: 18
        color: "#475569"
        font.pixelSize: 12
        font.weight: 600
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 1
        rowSpacing: 8
        columnSpacing: 8

        // The content area's padding (20 left and right, 12 top, 20 bottom) lies in its cells' margins.
        ColumnLayout {
            id: contentArea
            objectName: "contentArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                id: formColumn
                objectName: "formColumn"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 12
                spacing: 8

                Label {
                    objectName: "shareHint"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 32
                    Layout.maximumHeight: 32
                    Layout.preferredHeight: implicitHeight
                    // A wrapped text would ask for its one-line width.
                    Layout.preferredWidth: 0
                    text: root.app.share_hint
                    color: "#64748b"
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                    verticalAlignment: Text.AlignVCenter
                }

                ColumnLayout {
                    objectName: "shareNameRow"
                    Layout.fillWidth: true
                    spacing: 2
                    FieldLabel {
                        objectName: "shareNameLabel"
                        text: root.app.share_name_label
                    }
                    TextInputField {
                        id: shareNameField
                        objectName: "shareNameField"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 160
                        Layout.minimumHeight: 32
                        Layout.maximumHeight: 32
                        text: root.app.share_name
                        placeholder: root.app.share_name_label
                        onEdited: (value) => {
                            root.app.share_name = value
                            shareNameField.text = Qt.binding(() => root.app.share_name)
                        }
                        onAccepted: root.submit()
                    }
                }

                ColumnLayout {
                    objectName: "passwordRow"
                    Layout.fillWidth: true
                    spacing: 2
                    FieldLabel {
                        objectName: "passwordLabel"
                        text: root.app.password_label
                    }
                    TextInputField {
                        id: passwordField
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 160
                        Layout.minimumHeight: 32
                        Layout.maximumHeight: 32
                        password: true
                        text: root.app.password
                        placeholder: root.app.optional_placeholder
                        onEdited: (value) => {
                            root.app.password = value
                            passwordField.text = Qt.binding(() => root.app.password)
                        }
                        onAccepted: root.submit()
                    }
                }
            }

            Item {
                objectName: "spacer"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.minimumHeight: 35
                Layout.preferredHeight: 0
            }

            Item {
                id: buttonRow
                objectName: "buttonRow"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 20
                Layout.minimumHeight: 30
                Layout.maximumHeight: 30
                Layout.preferredHeight: 30

                // Sizes the button to its caption in the caption's font; never drawn, never exposed.
                Item {
                    objectName: "measuringBox"
                    width: 0
                    height: 0
                    clip: true
                    Label {
                        id: measure
                        objectName: "saveMeasure"
                        x: (buttonRow.width - width) / 2
                        y: (30 - height) / 2
                        text: root.app.save_button_text
                        font.pixelSize: 11
                        font.weight: 600
                        color: root.style_palette.foreground
                        Accessible.ignored: true
                    }
                }

                ButtonControl {
                    objectName: "saveButton"
                    width: Math.max(measure.implicitWidth + 16, 118)
                    x: buttonRow.width - width
                    height: 30
                    text: root.app.save_button_text
                    compact: true
                    primary: true
                    onClicked: root.submit()
                }
            }
        }
    }
}
