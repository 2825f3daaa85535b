// The About window shell: version, links, contact and the toolkit credit.
import QtQuick
import QtQuick.Controls.Basic
import Korvane

ApplicationWindow {
    id: root
    required property AboutWindowState app

    title: app.title
    color: "#ffffff"
    width: 390
    height: app.declared_height
    visible: false
    font.family: app.font_family

    onClosing: (close) => { close.accepted = app.close_requested() }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6
        Text { text: root.app.heading_text; font.bold: true; font.pixelSize: 16 }
        Text { text: root.app.version_text }
        Text { text: root.app.tagline_text; width: parent.width; wrapMode: Text.WordWrap }
        Button { text: root.app.website_text; onClicked: root.app.about_open_website() }
        Row {
            spacing: 6
            Text { text: root.app.contact_label_text }
            Text { text: root.app.contact_address }
            Button { text: root.app.email_text; onClicked: root.app.about_open_email() }
        }
        Text { text: root.app.extra_contact_text; visible: text.length > 0 }
        Text { text: root.app.credit_text }
        Button { text: root.app.credit_link_text; onClicked: root.app.about_open_toolkit_site() }
        Button { text: root.app.ok_text; onClicked: root.app.about_close() }
    }
}
