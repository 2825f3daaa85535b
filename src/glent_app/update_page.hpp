#pragma once
// The update notice inside the main window: the release notes as formatted text, or the release's
// page in a web view over the notice bar, into which a script adds a close button. Everything here
// runs on the UI thread; the web view's callbacks reach it as posted calls.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/ui_language.hpp"
#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"
#include "updater/check.hpp"

namespace korvane::glent_app {

// The message the page's close button sends, as a console message of the page.
inline constexpr std::string_view kCloseUpdateMessage = "korvane-close-update";

// The web view's rectangle in the main window's client area, in logical pixels.
struct WebViewBounds {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const WebViewBounds&, const WebViewBounds&) = default;
};

// Over the notice bar (x 352, y 12, the window's width less 364) at the page height while the bar is
// shown; over the whole right-hand area (the height less 24) for a required update, which has no bar.
WebViewBounds update_web_view_bounds(double client_width, double client_height, bool page_visible,
                                     double page_height);

// The scripts run at the creation of each main-frame document: the closable one adds the close
// button (and adds it again whenever the page's content loses it); the required one removes it.
QString update_page_script(bool closable);

// The notes into update_notes_text (plain) and update_notes_styled (formatted).
void release_notes_to_html(MainWindow& window, std::string_view notes);

// Whether the web view may show a page at this address: http and https only.
bool update_page_may_load(const QUrl& url);

class UpdatePage;

// What one web view's markup talks to: its page, its script, and its events. It knows the id the
// view was made with, so events of a view that has since been replaced are recognised and dropped.
class UpdatePageBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the update page")
    Q_PROPERTY(QUrl page_url READ page_url CONSTANT)
    Q_PROPERTY(QString script_source READ script_source CONSTANT)

public:
    UpdatePageBridge(UpdatePage* page, std::uint64_t id, bool closable, QUrl url, QObject* parent = nullptr);

    QUrl page_url() const { return url_; }
    QString script_source() const;
    std::uint64_t id() const { return id_; }

    Q_INVOKABLE void page_message(const QString& message);
    Q_INVOKABLE void page_loaded();
    Q_INVOKABLE bool may_load(const QUrl& url) const { return update_page_may_load(url); }
    // A link that asks for a window of its own goes to the system's browser.
    Q_INVOKABLE void open_external(const QUrl& url);

private:
    QPointer<UpdatePage> page_;
    std::uint64_t id_;
    bool closable_;
    QUrl url_;
};

struct UpdatePageDeps {
    std::filesystem::path state_path;
    // Shows the main window and brings it forward (a notice reaches a user whose window is in the tray).
    std::function<void()> show_main_window;
    // Opens a link in the system's browser, through the program's allow-list.
    std::function<void(const QString&)> open_external_url;
};

class UpdatePage : public QObject {
    Q_OBJECT
public:
    // `host` is the main window's markup window, which the web view is placed into.
    UpdatePage(MainWindow* window, QQuickWindow* host, std::shared_ptr<GuiState> state, UpdatePageDeps deps,
               QObject* parent = nullptr);
    ~UpdatePage() override;

    // The outcomes of an update check.
    void show_update_page(const updater::UpdateNotice& notice);
    void withdraw_update_notice(bool manual);
    void show_up_to_date();
    void show_update_check_failed(const std::string& error);

    // The window's own close control: dismisses the version and forgets the notice.
    void close_update_notice();
    // Removes whatever notice is shown (the remembered notice stays).
    void close_update_page();
    // The page's close button: dismisses the version and removes the notice.
    void dismiss_update_from_page();
    // The page of web view `id` has loaded.
    void update_page_loaded(std::uint64_t id);
    // Moves the web view when the window's size or the bar's height changed.
    void resize_update_web_view();
    // A language change while `notice` is shown: its notes in the new language.
    void rerender_notes(const updater::UpdateNotice& notice, config::UiLanguage language);

    // The web view in the slot (none without one) and its id.
    QQuickItem* web_view() const { return slot_.view; }
    std::optional<std::uint64_t> web_view_id() const;
    const WebViewBounds& web_view_bounds() const { return slot_.bounds; }

    // From a bridge: a console message of web view `id`.
    void page_message(std::uint64_t id, bool closable, const QString& message);
    void open_external(const QUrl& url);

private:
    struct Slot {
        QPointer<QQuickItem> view;
        std::uint64_t id = 0;
        WebViewBounds bounds;
    };

    bool create_web_view(const updater::UpdateNotice& notice, const QString& url);
    // The main window's content row, which the view lies in and measures its bounds against (the menu
    // bar row above it is no part of the page's area); the window's content item without one.
    QQuickItem* view_parent() const;
    WebViewBounds current_bounds() const;
    void apply_bounds(const WebViewBounds& b);
    config::UiLanguage language() const;
    void set_status(const QString& text, bool ok);

    QPointer<MainWindow> window_;
    QPointer<QQuickWindow> host_;
    std::shared_ptr<GuiState> state_;
    UpdatePageDeps deps_;
    Slot slot_;
};

// The ids of web views, one more for each created.
std::uint64_t next_update_web_view_id();

}  // namespace korvane::glent_app
