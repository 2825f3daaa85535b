// The About window: the product's description, the contact address in a read-only selectable field
// with an Email action, a further contact line for some languages, the version, the product, the web
// site, the toolkit credit with its link, and OK. Every action goes to the application's handlers.
// Below the contact row everything moves down by the further line's room.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

ApplicationWindow {
    id: root
    required property AboutWindowState app

    readonly property StylePaletteGlobal style_palette: StylePaletteGlobal {}

    // The room of the further contact line, and the window's height that follows it.
    property real extra_line_height: app.extra_contact_text.length > 0 ? 22 : 0
    property real window_height: 225 + extra_line_height
    // The content's width (R).
    readonly property real content_width: width - 16
    // The address box grows with the address, up to where the Email action keeps its place.
    property real address_box_width: Math.min(addressMeasure.implicitWidth + 1, content_width - 190)
    property real website_link_width: websiteLink.implicitWidth

    // A text of this window: single-line, in the window's font.
    component AboutText: Label {
        font.pixelSize: 12
    }

    // The further contact line: present only while its text is not empty.
    component AboutExtraContactLine: AboutText {
        objectName: "aboutExtraContactLine"
        text: root.app.extra_contact_text
        color: "#475569"
        wrapMode: Text.WordWrap
    }

    title: app.about_text
    color: "#ffffff"
    width: 390
    minimumWidth: 390
    height: window_height
    minimumHeight: window_height
    visible: false
    font.family: app.font_family || Qt.application.font.family
    Universal.theme: style_palette.dark ? Universal.Dark : Universal.Light
    Universal.accent: style_palette.accent

    onClosing: (close) => { close.accepted = app.close_requested() }

    Rectangle {
        id: content
        objectName: "aboutContent"
        x: 8; y: 8; width: root.content_width; height: root.height - 16
        color: "#ffffff"

        readonly property real e: root.extra_line_height

        AboutText {
            objectName: "aboutTagline"
            x: 22; y: 10; width: content.width - 44; height: 28
            text: root.app.tagline_text
            color: "#64748b"
            wrapMode: Text.WordWrap
        }

        AboutText {
            objectName: "aboutContactLabel"
            x: 22; y: 42; width: 72; height: 22
            text: root.app.contact_label_text
            color: "#475569"
            verticalAlignment: Text.AlignVCenter
        }

        // Lies outside the window: only its natural width is used.
        Text {
            id: addressMeasure
            objectName: "aboutAddressMeasure"
            x: -10000; y: -10000
            text: root.app.contact_address_text
            font.pixelSize: 12
            font.family: root.app.font_family || Qt.application.font.family
            color: root.style_palette.foreground
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            objectName: "aboutAddressBox"
            x: 94; y: 41; width: root.address_box_width; height: 22
            color: "#ffffff"
            radius: 4
            border.width: 0

            TextInput {
                objectName: "aboutAddressField"
                width: root.address_box_width; height: 22
                text: root.app.contact_address_text
                font.pixelSize: 12
                font.family: root.app.font_family || Qt.application.font.family
                color: "#2863e6"
                selectedTextColor: "#142134"
                selectionColor: "#bfdbfe"
                verticalAlignment: TextInput.AlignVCenter
                readOnly: true
                selectByMouse: true
                clip: true
                Accessible.role: Accessible.EditableText
                Accessible.readOnly: true
            }

            Rectangle {
                objectName: "aboutAddressUnderline"
                y: 19; width: root.address_box_width; height: 1
                color: "#2863e6"
            }
        }

        Rectangle {
            objectName: "aboutEmailAction"
            x: content.width - 82; y: 42; width: 60; height: 22
            color: emailHit.containsMouse ? "#eff6ff" : "transparent"
            radius: 4

            AboutText {
                width: 60; height: 22
                text: root.app.email_text
                color: "#2863e6"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            MouseArea {
                id: emailHit
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.app.about_open_email()
            }
        }

        Loader {
            objectName: "aboutExtraContactLoader"
            x: 22; y: 64; width: content.width - 44; height: content.e
            active: root.app.extra_contact_text.length > 0
            sourceComponent: AboutExtraContactLine {}
        }

        AboutText {
            objectName: "aboutVersionLine"
            x: 22; y: content.e + 64; width: content.width - 44; height: 18
            text: "Version: " + root.app.version_text
            color: "#475569"
        }

        AboutText {
            objectName: "aboutProductLine"
            x: 22; y: content.e + 84; width: content.width - 44; height: 18
            text: root.app.app_title
            color: "#94a3b8"
        }

        AboutText {
            id: websiteLink
            objectName: "aboutWebsiteLink"
            x: 22; y: content.e + 104; width: Math.min(root.website_link_width, content.width - 44); height: 18
            text: root.app.website_label_text + ": " + root.app.website_address_text
            color: "#2863e6"
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight

            MouseArea {
                objectName: "aboutWebsiteHitArea"
                width: websiteLink.width; height: 18
                cursorShape: Qt.PointingHandCursor
                onClicked: root.app.about_open_website()
            }
        }

        AboutText {
            objectName: "aboutCreditLine"
            x: 22; y: content.e + 126; width: content.width - 44; height: 18
            text: root.app.toolkit_credit_text
            color: "#64748b"
        }

        Rectangle {
            objectName: "aboutToolkitLink"
            x: 22; y: content.e + 146; width: 116; height: 18
            color: toolkitHit.containsMouse ? "#eff6ff" : "#ffffff"
            radius: 4

            AboutText {
                width: 116; height: 18
                text: root.app.toolkit_link_text
                color: "#2863e6"
                verticalAlignment: Text.AlignVCenter
            }

            MouseArea {
                id: toolkitHit
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.app.about_open_toolkit_site()
            }
        }

        ButtonControl {
            objectName: "aboutOkButton"
            x: content.width - 98; y: content.height - 50; width: 78; height: 30
            compact: true
            primary: true
            text: root.app.ok_text
            onClicked: root.app.about_close()
        }
    }
}
