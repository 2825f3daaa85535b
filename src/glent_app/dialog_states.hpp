#pragma once
// The secondary windows' properties and callbacks, one QObject per window that its markup binds to:
// the texts the application copies in at every showing, the fields the user edits, and the callbacks
// through which its buttons reach the application's handlers (one handler each, as the main window's).
// A close request of the window's title-bar button asks `close_requested`, whose answer says whether
// the window goes. UI thread only.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "glent_app/list_models.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/ui_texts.hpp"

namespace korvane::glent_app {

// The answer to a title-bar close: hide the window, or keep it shown.
enum class CloseAnswer { Hide, KeepShown };

class DialogState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit DialogState(QObject* parent = nullptr) : QObject(parent) {}

    KORVANE_PROPERTY(QString, title, QStringLiteral("Korvane"))
    KORVANE_PROPERTY(QString, font_family, QString())

public:
    // True when the window may go.
    Q_INVOKABLE bool close_requested() {
        auto h = close_request_handler_;
        return !h || h() == CloseAnswer::Hide;
    }
    // Replaces the previous handler; without one the window just hides.
    void set_close_request_handler(std::function<CloseAnswer()> h) { close_request_handler_ = std::move(h); }

private:
    std::function<CloseAnswer()> close_request_handler_;
};

class SettingsDialogState : public DialogState {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsDialogState)
public:
    using DialogState::DialogState;

    // The two field texts: the show handler writes them, the fields write back what the user types.
    KORVANE_PROPERTY(QString, share_name, QString())
    KORVANE_PROPERTY(QString, password, QString())
    KORVANE_PROPERTY(QString, optional_placeholder, QStringLiteral("Optional"))
    KORVANE_PROPERTY(QString, password_label, QStringLiteral("Password"))
    KORVANE_PROPERTY(QString, save_button_text, QStringLiteral("Save Settings"))
    KORVANE_PROPERTY(QString, dialog_title, QStringLiteral("Settings"))
    KORVANE_PROPERTY(QString, share_hint, QStringLiteral("Set a share name before using Korvane."))
    KORVANE_PROPERTY(QString, share_name_label, QStringLiteral("Share name"))

public:
    // The texts as typed: trimming and the blank-name check are the handler's.
    Q_INVOKABLE void settings_save(const QString& name, const QString& password) { on_settings_save(name, password); }
    Callback<QString, QString> on_settings_save;
    Q_INVOKABLE void settings_cancel() { on_settings_cancel(); }
    Callback<> on_settings_cancel;
};

class ManualConnectDialogState : public DialogState {
    Q_OBJECT
    QML_NAMED_ELEMENT(ManualConnectDialogState)
public:
    using DialogState::DialogState;

    // The address field's text, written both ways like the settings fields.
    KORVANE_PROPERTY(QString, address, QString())
    KORVANE_PROPERTY(QString, cancel_button_text, QStringLiteral("Cancel"))
    KORVANE_PROPERTY(QString, connect_button_text, QStringLiteral("Connect"))
    KORVANE_PROPERTY(QString, dialog_title, QStringLiteral("Manual Connect"))

public:
    Q_INVOKABLE void manual_connect_connect(const QString& address) { on_manual_connect_connect(address); }
    Callback<QString> on_manual_connect_connect;
    Q_INVOKABLE void manual_connect_close() { on_manual_connect_close(); }
    Callback<> on_manual_connect_close;
};

class CloseConfirmDialogState : public DialogState {
    Q_OBJECT
    QML_NAMED_ELEMENT(CloseConfirmDialogState)
public:
    using DialogState::DialogState;

    // Filled from the main window's title; nothing shows it.
    KORVANE_PROPERTY(QString, app_title, QStringLiteral("Korvane"))
    KORVANE_PROPERTY(QString, cancel_button_text, QStringLiteral("Cancel"))
    KORVANE_PROPERTY(QString, message_text, QStringLiteral("Minimize to tray or quit Korvane?"))
    KORVANE_PROPERTY(QString, dialog_title, QStringLiteral("Close Korvane"))
    KORVANE_PROPERTY(QString, minimize_button_text, QStringLiteral("Minimize"))
    KORVANE_PROPERTY(QString, quit_button_text, QStringLiteral("Quit"))

public:
    Q_INVOKABLE void close_dialog_minimize() { on_close_dialog_minimize(); }
    Callback<> on_close_dialog_minimize;
    Q_INVOKABLE void close_dialog_quit() { on_close_dialog_quit(); }
    Callback<> on_close_dialog_quit;
    Q_INVOKABLE void close_dialog_cancel() { on_close_dialog_cancel(); }
    Callback<> on_close_dialog_cancel;
};

class AboutWindowState : public DialogState {
    Q_OBJECT
    QML_NAMED_ELEMENT(AboutWindowState)
public:
    using DialogState::DialogState;

    // The window's texts; its four lengths (window_height, extra_line_height, address_box_width and
    // website_link_width) are bindings of the markup, which measures the texts in the window's font.
    KORVANE_PROPERTY(QString, app_title, QStringLiteral("Korvane"))
    KORVANE_PROPERTY(QString, about_text, QStringLiteral("About"))
    KORVANE_PROPERTY(QString, contact_label_text, QStringLiteral("Contact:"))
    KORVANE_PROPERTY(QString, tagline_text, QStringLiteral("Keyboard and mouse sharing across devices."))
    KORVANE_PROPERTY(QString, contact_address_text, QString::fromUtf8(kContactEmail.data(), kContactEmail.size()))
    KORVANE_PROPERTY(QString, email_text, QStringLiteral("Email"))
    KORVANE_PROPERTY(QString, extra_contact_text, QString())
    KORVANE_PROPERTY(QString, website_label_text, QString())
    KORVANE_PROPERTY(QString, ok_text, QStringLiteral("OK"))
    KORVANE_PROPERTY(QString, toolkit_link_text, QString::fromUtf8(kToolkitAddress.data(), kToolkitAddress.size()))
    KORVANE_PROPERTY(QString, toolkit_credit_text, QStringLiteral("The interface is built with Qt."))
    KORVANE_PROPERTY(QString, website_address_text, QString())
    KORVANE_PROPERTY(QString, version_text, QString())

public:
    Q_INVOKABLE void about_close() { on_about_close(); }
    Callback<> on_about_close;
    Q_INVOKABLE void about_open_email() { on_about_open_email(); }
    Callback<> on_about_open_email;
    Q_INVOKABLE void about_open_website() { on_about_open_website(); }
    Callback<> on_about_open_website;
    Q_INVOKABLE void about_open_toolkit_site() { on_about_open_toolkit_site(); }
    Callback<> on_about_open_toolkit_site;
};

class RecentConnectionsWindowState : public DialogState {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecentConnectionsWindowState)
public:
    using DialogState::DialogState;

    // The heading, which is also the window's title.
    KORVANE_PROPERTY(QString, recent_connections_text, QStringLiteral("Recent Connections"))
    KORVANE_PROPERTY(QString, restore_text, QStringLiteral("Restore"))
    // The main window's list, shown as it is.
    Q_PROPERTY(korvane::glent_app::RecentConnectionsModel* rows READ rows WRITE set_rows NOTIFY rowsChanged)

public:
    RecentConnectionsModel* rows() const { return rows_; }
    void set_rows(RecentConnectionsModel* rows) {
        if (rows_ == rows) return;
        rows_ = rows;
        Q_EMIT rowsChanged();
    }
    Q_SIGNAL void rowsChanged();

    Q_INVOKABLE void recent_connections_restore(const QString& node_key) { on_recent_connections_restore(node_key); }
    Callback<QString> on_recent_connections_restore;
    Q_INVOKABLE void recent_connections_close() { on_recent_connections_close(); }
    Callback<> on_recent_connections_close;

private:
    RecentConnectionsModel* rows_ = nullptr;
};

}  // namespace korvane::glent_app
