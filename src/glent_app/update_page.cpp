#include "glent_app/update_page.hpp"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

#include "glent_app/core_control.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/ui_texts.hpp"
#include "logging.hpp"
#include "updater/release_notes.hpp"
#include "updater/update_state.hpp"
#include "util/text.hpp"

namespace korvane::glent_app {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string_view up_to_date_text(config::UiLanguage language) {
    switch (language) {
        case config::UiLanguage::English: return "Korvane is up to date";
        case config::UiLanguage::SimplifiedChinese: return "已是最新版本";
        case config::UiLanguage::Japanese: return "最新バージョンです";
        case config::UiLanguage::TraditionalChinese: return "已是最新版本";
        case config::UiLanguage::French: return "Korvane est à jour";
        case config::UiLanguage::German: return "Korvane ist aktuell";
    }
    return "Korvane is up to date";
}

constexpr std::size_t kUpdateRequiredText = 7;

// Both variants wait for the document, since a script run at its creation finds no element yet.
constexpr const char* kWhenReady = R"JS(
  function whenReady(f) {
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", f, { once: true });
    else f();
  }
)JS";

// The button's click is taken in the capture phase on the window, registered before any script of
// the page runs, so the page never sees it. The observer looks only for the button's absence, so
// the button's own insertion (which it also reports) sets off nothing.
constexpr const char* kClosable = R"JS(
  var ID = "korvane-update-close";
  var IDLE = "rgba(248, 250, 252, 0.96)";
  function addButton() {
    var old = document.getElementById(ID);
    if (old) old.remove();
    var root = document.documentElement;
    if (!root) return;
    var b = document.createElement("button");
    b.id = ID;
    b.type = "button";
    b.textContent = "\u00d7";
    b.setAttribute("aria-label", "Close update");
    b.style.cssText = "position:fixed;top:14px;right:14px;width:30px;height:30px;margin:0;padding:0;" +
      "border:1px solid #cbd5e1;border-radius:8px;background:" + IDLE + ";color:#1e293b;" +
      "font:600 18px/1 system-ui,-apple-system,'Segoe UI',sans-serif;z-index:2147483647;" +
      "box-shadow:0 2px 8px rgba(15,23,42,0.18);cursor:default;";
    b.addEventListener("mouseenter", function () { b.style.background = "#ffffff"; });
    b.addEventListener("mouseleave", function () { b.style.background = IDLE; });
    root.appendChild(b);
  }
  window.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest || !t.closest("#" + ID)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (window.console && console.log) console.log("korvane-close-update");
  }, true);
  whenReady(function () {
    addButton();
    new MutationObserver(function () {
      if (!document.getElementById(ID)) addButton();
    }).observe(document, { childList: true, subtree: true });
  });
)JS";

constexpr const char* kRequired = R"JS(
  whenReady(function () {
    var old = document.getElementById("korvane-update-close");
    if (old) old.remove();
  });
)JS";

std::atomic<std::uint64_t> g_web_view_ids{0};

}  // namespace

std::uint64_t next_update_web_view_id() { return g_web_view_ids.fetch_add(1, std::memory_order_relaxed) + 1; }

WebViewBounds update_web_view_bounds(double client_width, double client_height, bool page_visible,
                                     double page_height) {
    const double w = std::max(1.0, client_width);
    const double h = std::max(1.0, client_height);
    WebViewBounds b;
    b.x = 352;
    b.y = 12;
    b.width = std::max(1.0, w - 352 - 12);
    b.height = page_visible ? page_height : std::max(1.0, h - 12 - 12);
    return b;
}

QString update_page_script(bool closable) {
    return QStringLiteral("(function () {%1%2})();").arg(QString::fromUtf8(kWhenReady),
                                                         QString::fromUtf8(closable ? kClosable : kRequired));
}

void release_notes_to_html(MainWindow& window, std::string_view notes) {
    const auto rendered = updater::render_release_notes(notes);
    window.set_update_notes_text(qs(rendered.text));
    window.set_update_notes_styled(qs(rendered.html));
}

bool update_page_may_load(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

UpdatePageBridge::UpdatePageBridge(UpdatePage* page, std::uint64_t id, bool closable, QUrl url, QObject* parent)
    : QObject(parent), page_(page), id_(id), closable_(closable), url_(std::move(url)) {}

QString UpdatePageBridge::script_source() const { return update_page_script(closable_); }

void UpdatePageBridge::page_message(const QString& message) {
    if (page_) page_->page_message(id_, closable_, message);
}

void UpdatePageBridge::page_loaded() {
    QPointer<UpdatePage> page = page_;
    const std::uint64_t id = id_;
    QMetaObject::invokeMethod(
        page_.data(),
        [page, id] {
            if (page) page->update_page_loaded(id);
        },
        Qt::QueuedConnection);
}

void UpdatePageBridge::open_external(const QUrl& url) {
    if (page_) page_->open_external(url);
}

UpdatePage::UpdatePage(MainWindow* window, QQuickWindow* host, std::shared_ptr<GuiState> state, UpdatePageDeps deps,
                       QObject* parent)
    : QObject(parent), window_(window), host_(host), state_(std::move(state)), deps_(std::move(deps)) {}

UpdatePage::~UpdatePage() {
    if (slot_.view) delete slot_.view.data();
}

std::optional<std::uint64_t> UpdatePage::web_view_id() const {
    if (!slot_.view) return std::nullopt;
    return slot_.id;
}

config::UiLanguage UpdatePage::language() const {
    if (!state_) return config::UiLanguage::English;
    return state_->with([](GuiStateFields& f) { return f.config.language; });
}

void UpdatePage::set_status(const QString& text, bool ok) {
    window_->set_status_text(text);
    window_->set_core_running(ok);
    fit_status_badge_width(*window_);
}

void UpdatePage::show_update_page(const updater::UpdateNotice& notice) {
    if (!window_) return;
    if (state_) state_->with([&](GuiStateFields& f) { f.update_notice = notice; });
    if (deps_.show_main_window) deps_.show_main_window();
    close_update_page();

    MainWindow& w = *window_;
    const bool no_height = notice.force || !notice.height;
    w.set_update_page_height(no_height ? 100.0f : static_cast<float>(std::max<std::uint32_t>(*notice.height, 1)));
    w.set_update_required(notice.force);
    w.set_update_page_visible(!notice.force);
    w.set_update_version(qs(notice.version));
    release_notes_to_html(w, notice.text);
    w.set_update_url(qs(notice.url));

    bool created = false;
    const std::string_view url = trim(notice.url);
    if (notice.use_browser && !url.empty()) created = create_web_view(notice, qs(url));
    w.set_update_webview_shown(created);
    w.set_update_notice_inline(!created);

    if (notice.force) set_status(qs(ui_texts_for_language(language())[kUpdateRequiredText]), false);
}

bool UpdatePage::create_web_view(const updater::UpdateNotice& notice, const QString& url) {
    const std::uint64_t id = next_update_web_view_id();
    auto failed = [](const QString& why) {
        logging::warn(kLogTarget, "[gui:glent] failed to create system update WebView: {}", why.toStdString());
        return false;
    };
    if (!view_parent()) return failed(QStringLiteral("the main window has no window to hold it"));
    QQmlEngine* engine = qmlEngine(host_.data());
    if (!engine) return failed(QStringLiteral("the main window has no QML engine"));
    const QUrl page_url(url);
    if (!update_page_may_load(page_url)) return failed(QStringLiteral("only http and https pages are shown: ") + url);

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvane/UpdateWebView.qml")));
    auto* bridge = new UpdatePageBridge(this, id, !notice.force, page_url);
    const WebViewBounds b = current_bounds();
    QVariantMap initial{
        {QStringLiteral("bridge"), QVariant::fromValue(bridge)},
        {QStringLiteral("x"), b.x},
        {QStringLiteral("y"), b.y},
        {QStringLiteral("width"), b.width},
        {QStringLiteral("height"), b.height},
        {QStringLiteral("visible"), false},
    };
    QObject* object = component.createWithInitialProperties(initial);
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        delete object;
        delete bridge;
        QString why = component.errorString().trimmed();
        return failed(why.isEmpty() ? QStringLiteral("the web view's markup made no item") : why);
    }
    bridge->setParent(view);
    // Above every element of the content row, as a child window lies over its parent's content.
    view->setParentItem(view_parent());
    view->setZ(1000);
    if (slot_.view) delete slot_.view.data();
    slot_ = Slot{view, id, b};
    resize_update_web_view();
    return true;
}

QQuickItem* UpdatePage::view_parent() const {
    if (!host_ || !host_->contentItem()) return nullptr;
    if (auto* row = host_->findChild<QQuickItem*>(QStringLiteral("contentRow"))) return row;
    return host_->contentItem();
}

WebViewBounds UpdatePage::current_bounds() const {
    const QQuickItem* area = view_parent();
    const double w = area ? area->width() : 1;
    const double h = area ? area->height() : 1;
    const bool visible = window_ && window_->update_page_visible();
    const double page_height = window_ ? window_->update_page_height() : 100;
    return update_web_view_bounds(w, h, visible, page_height);
}

void UpdatePage::apply_bounds(const WebViewBounds& b) {
    slot_.view->setX(b.x);
    slot_.view->setY(b.y);
    slot_.view->setWidth(b.width);
    slot_.view->setHeight(b.height);
    slot_.bounds = b;
}

void UpdatePage::resize_update_web_view() {
    if (!slot_.view) return;
    const WebViewBounds b = current_bounds();
    if (b != slot_.bounds) apply_bounds(b);
}

void UpdatePage::update_page_loaded(std::uint64_t id) {
    if (!window_ || !slot_.view || slot_.id != id) return;
    resize_update_web_view();
    slot_.view->setVisible(true);
    window_->set_update_webview_shown(true);
}

void UpdatePage::page_message(std::uint64_t id, bool closable, const QString& message) {
    if (!closable || message != QLatin1String(kCloseUpdateMessage.data()) || !slot_.view || slot_.id != id) return;
    QPointer<UpdatePage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->dismiss_update_from_page();
        },
        Qt::QueuedConnection);
}

void UpdatePage::open_external(const QUrl& url) {
    if (deps_.open_external_url) deps_.open_external_url(url.toString());
}

void UpdatePage::dismiss_update_from_page() {
    if (!window_) return;
    const QString version = window_->update_version();
    if (!version.trimmed().isEmpty()) updater::remember_dismissed_version(deps_.state_path, version.toStdString());
    close_update_page();
}

void UpdatePage::close_update_page() {
    if (slot_.view) {
        QQuickItem* view = slot_.view.data();
        view->setVisible(false);
        // At once, while the engine that made it exists. Safe: the view's own signals reach this
        // page only as posted calls, so no signal of the view is running here.
        delete view;
    }
    slot_ = Slot{};
    if (!window_) return;
    MainWindow& w = *window_;
    w.set_update_version(QString());
    w.set_update_notes_text(QString());
    w.set_update_url(QString());
    w.set_update_notes_styled(QString());
    w.set_update_webview_shown(false);
    w.set_update_notice_inline(false);
    w.set_update_page_visible(false);
    w.set_update_page_height(100.0f);
    w.set_update_required(false);
}

void UpdatePage::close_update_notice() {
    if (!window_) return;
    const QString version = window_->update_version();
    if (!version.trimmed().isEmpty()) updater::remember_dismissed_version(deps_.state_path, version.toStdString());
    if (state_) state_->with([](GuiStateFields& f) { f.update_notice.reset(); });
    close_update_page();
}

void UpdatePage::withdraw_update_notice(bool manual) {
    if (!window_) return;
    if (state_) state_->with([](GuiStateFields& f) { f.update_notice.reset(); });
    close_update_page();
    if (manual) set_status(qs(up_to_date_text(language())), true);
}

void UpdatePage::show_up_to_date() {
    if (!window_) return;
    set_status(qs(up_to_date_text(language())), true);
}

void UpdatePage::show_update_check_failed(const std::string& error) {
    if (!window_) return;
    set_status(QStringLiteral("Update check failed: ") + qs(error), false);
}

void UpdatePage::rerender_notes(const updater::UpdateNotice& notice, config::UiLanguage language) {
    if (!window_) return;
    release_notes_to_html(*window_, updater::notice_text_for_language(notice, language));
}

}  // namespace korvane::glent_app
