#include "glent_app/dialogs.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QScreen>

#include <cmath>
#include <limits>

#include "glent_app/actions.hpp"
#include "glent_app/ui_texts.hpp"
#include "util/text.hpp"

namespace korvane::glent_app {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

Result<std::unique_ptr<QQuickWindow>> create_window(QQmlEngine& engine, const char* file, QObject* state) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvane/") + QLatin1String(file)));
    // Creating from a component that failed to load is not safe in this toolkit version.
    if (!component.isReady()) {
        return fail(std::string("cannot create ") + file + ": " + component.errorString().trimmed().toStdString());
    }
    QVariantMap initial{{QStringLiteral("app"), QVariant::fromValue(state)}, {QStringLiteral("visible"), false}};
    std::unique_ptr<QObject> object(component.createWithInitialProperties(initial));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        QString messages = component.errorString();
        if (messages.isEmpty()) messages = QStringLiteral("the markup made no window");
        return fail(std::string("cannot create ") + file + ": " + messages.trimmed().toStdString());
    }
    object.release();
    return std::unique_ptr<QQuickWindow>(window);
}

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

}  // namespace

std::string_view settings_start_hint(config::UiLanguage language) {
    using L = config::UiLanguage;
    switch (language) {
        case L::SimplifiedChinese: return "请先设置共享名。密码可选。";
        case L::Japanese: return "共有名を設定してください。パスワードは任意です。";
        case L::TraditionalChinese: return "請先設定共享名稱。密碼可選。";
        case L::French: return "Définissez un nom de partage. Le mot de passe est facultatif.";
        case L::German: return "Legen Sie einen Freigabenamen fest. Das Passwort ist optional.";
        case L::English: break;
    }
    return "Set a share name before using Korvane. Password is optional.";
}

Dialogs::Dialogs(MainWindow* main_state, QQuickWindow* main_window, MainWindowControl& control, UiTimers& timers)
    : main_(main_state), main_window_(main_window), control_(control), timers_(timers) {}

Dialogs::~Dialogs() {
    // The windows go before the states they bind to.
    input_window_.reset();
    recent_window_.reset();
    about_window_.reset();
    close_window_.reset();
    settings_window_.reset();
    manual_window_.reset();
}

Result<std::unique_ptr<Dialogs>> Dialogs::create(QQmlEngine& engine, MainWindow* main_state, QQuickWindow* main_window,
                                                 MainWindowControl& control, UiTimers& timers) {
    std::unique_ptr<Dialogs> d(new Dialogs(main_state, main_window, control, timers));
    d->recent_ = std::make_unique<RecentConnectionsWindowState>();
    d->input_ = std::make_unique<InputDevicesWindowState>();
    d->manual_ = std::make_unique<ManualConnectDialogState>();
    d->settings_ = std::make_unique<SettingsDialogState>();
    d->close_ = std::make_unique<CloseConfirmDialogState>();
    d->about_ = std::make_unique<AboutWindowState>();
    struct Item {
        const char* file;
        QObject* state;
        std::unique_ptr<QQuickWindow>* window;
    };
    const Item items[] = {
        {"RecentConnectionsWindow.qml", d->recent_.get(), &d->recent_window_},
        {"InputDevicesWindow.qml", d->input_.get(), &d->input_window_},
        {"ManualConnectDialog.qml", d->manual_.get(), &d->manual_window_},
        {"SettingsDialog.qml", d->settings_.get(), &d->settings_window_},
        {"CloseConfirmDialog.qml", d->close_.get(), &d->close_window_},
        {"AboutWindow.qml", d->about_.get(), &d->about_window_},
    };
    for (const auto& item : items) {
        auto w = create_window(engine, item.file, item.state);
        if (!w) return fail(w.error());
        *item.window = std::move(*w);
    }
    return d;
}

// ---- placement ----------------------------------------------------------------------------------

double Dialogs::scale() const { return effective_scale(main_window_ ? main_window_->devicePixelRatio() : 1.0); }

PhysicalRect Dialogs::window_screen_rect(QQuickWindow* window) const {
    if (!window) return {};
    const double s = effective_scale(window->devicePixelRatio());
    const QRect g = window->frameGeometry();
    return PhysicalRect{static_cast<std::int32_t>(std::lround(g.x() * s)), static_cast<std::int32_t>(std::lround(g.y() * s)),
                        std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(g.width() * s))),
                        std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(g.height() * s)))};
}

void Dialogs::set_window_geometry(QQuickWindow* window, const PhysicalRect& rect) {
    if (!window) return;
    // The toolkit positions in logical pixels of the window's scale.
    const double s = effective_scale(main_window_ ? main_window_->devicePixelRatio() : window->devicePixelRatio());
    window->resize(static_cast<int>(std::lround(rect.width / s)), static_cast<int>(std::lround(rect.height / s)));
    window->setFramePosition(QPoint(static_cast<int>(std::lround(rect.left / s)), static_cast<int>(std::lround(rect.top / s))));
}

WorkAreaNear Dialogs::work_area_near() const {
    return [](PhysicalPoint p) -> std::optional<WorkArea> {
        QScreen* best = nullptr;
        double best_distance = std::numeric_limits<double>::max();
        for (QScreen* screen : QGuiApplication::screens()) {
            const double s = effective_scale(screen->devicePixelRatio());
            const QRect g = screen->geometry();
            const double left = g.x() * s, top = g.y() * s, right = (g.x() + g.width()) * s, bottom = (g.y() + g.height()) * s;
            const double dx = p.x < left ? left - p.x : (p.x >= right ? p.x - right + 1 : 0);
            const double dy = p.y < top ? top - p.y : (p.y >= bottom ? p.y - bottom + 1 : 0);
            const double distance = dx * dx + dy * dy;
            if (distance < best_distance) {
                best = screen;
                best_distance = distance;
            }
        }
        if (!best) return std::nullopt;
        const double s = effective_scale(best->devicePixelRatio());
        const QRect a = best->availableGeometry();
        if (a.isEmpty()) return std::nullopt;
        return WorkArea{static_cast<std::int32_t>(std::lround(a.x() * s)), static_cast<std::int32_t>(std::lround(a.y() * s)),
                        static_cast<std::int32_t>(std::lround((a.x() + a.width()) * s)),
                        static_cast<std::int32_t>(std::lround((a.y() + a.height()) * s))};
    };
}

void Dialogs::place_dialog_at_offset(QQuickWindow* dialog, double x, double y, double w, double h) {
    if (!main_window_ || !dialog) return;
    set_window_geometry(dialog, place_at_offset(window_screen_rect(main_window_), scale(), x, y, w, h, work_area_near()));
}

void Dialogs::place_dialog_centered(QQuickWindow* dialog, double w, double h) {
    if (!main_window_ || !dialog) return;
    set_window_geometry(dialog, place_centered(window_screen_rect(main_window_), scale(), w, h, work_area_near()));
}

PhysicalRect Dialogs::place_popup_near_pointer(QQuickWindow* popup, double anchor_x, double anchor_y, double w, double h) {
    const double s = scale();
    const QPoint cursor = QCursor::pos();
    const PhysicalPoint pointer{static_cast<std::int32_t>(std::lround(cursor.x() * s)),
                                static_cast<std::int32_t>(std::lround(cursor.y() * s))};
    const PhysicalRect rect =
        place_near_pointer(pointer, window_screen_rect(main_window_), s, anchor_x, anchor_y, w, h, work_area_near());
    set_window_geometry(popup, rect);
    return rect;
}

// ---- modal dialogs --------------------------------------------------------------------------------

void Dialogs::owner_and_foreground(QQuickWindow* dialog) {
    auto& seam = control_.seam();
    const win::WindowHandle h = seam.native_window(static_cast<std::uint64_t>(dialog->winId()));
    const win::WindowHandle main = control_.main_window_handle();
    if (h && main) {
        seam.set_window_long_ptr(h, win::kGwlpHwndParent, static_cast<std::int64_t>(main.value));
        seam.set_window_pos(h, win::WindowHandle{win::kHwndTop}, 0, 0, 0, 0,
                            win::kSwpShowWindow | win::kSwpNoMove | win::kSwpNoSize);
    }
    if (h) seam.set_foreground_window(h);
    dialog->raise();
    dialog->requestActivate();
}

void Dialogs::begin_modal_dialog(QQuickWindow* dialog) {
    if (!dialog) return;
    if (main_window_) dialog->setTransientParent(main_window_);
    dialog->setModality(Qt::WindowModal);
    dialog->show();
    dialog->requestUpdate();
    auto& seam = control_.seam();
    const win::WindowHandle h = seam.native_window(static_cast<std::uint64_t>(dialog->winId()));
    if (h) control_.activation_fix().install(h);
    control_.capture_main_window_handle();
    if (const auto main = control_.main_window_handle()) seam.enable_window(main, false);
    owner_and_foreground(dialog);
    dialog->requestUpdate();
}

void Dialogs::end_modal_dialog(QQuickWindow* dialog) {
    if (dialog) dialog->hide();
    if (const auto main = control_.main_window_handle()) control_.seam().enable_window(main, true);
    control_.bring_window_to_front();
    if (main_window_) main_window_->requestUpdate();
}

void Dialogs::hide_window_later(QQuickWindow* window) {
    QPointer<QQuickWindow> weak(window);
    (void)timers_.single_shot(kCloseDelay, [weak] {
        if (weak) weak->hide();
    });
}

void Dialogs::close_modal_later(QQuickWindow* dialog, std::function<void()> then) {
    QPointer<QQuickWindow> weak(dialog);
    (void)timers_.single_shot(kCloseDelay, [this, weak, then = std::move(then)] {
        if (weak) {
            if (main_window_) end_modal_dialog(weak);
            else weak->hide();
        }
        if (then) then();
    });
}

void Dialogs::show_modal(QQuickWindow* dialog, DialogSize size) {
    place_dialog_centered(dialog, size.w, size.h);
    begin_modal_dialog(dialog);
    // The first showing may have resized the window.
    place_dialog_centered(dialog, size.w, size.h);
    QPointer<QQuickWindow> weak(dialog);
    (void)timers_.single_shot(kReplaceDelay, [this, weak, size] {
        if (!weak || !weak->isVisible()) return;
        place_dialog_centered(weak, size.w, size.h);
        owner_and_foreground(weak);
    });
}

// ---- show handlers ----------------------------------------------------------------------------------

void Dialogs::show_close_dialog() {
    if (!main_) return;
    MainWindow& m = *main_;
    m.set_close_dialog_open(true);
    close_->set_app_title(m.window_title());
    close_->set_font_family(m.font_family());
    close_->set_dialog_title(m.close_dialog_title_text());
    close_->set_message_text(m.close_dialog_message_text());
    close_->set_minimize_button_text(m.minimize_text());
    close_->set_quit_button_text(m.quit_text());
    close_->set_cancel_button_text(m.cancel_text());
    show_modal(close_window_.get(), kCloseDialogSize);
}

void Dialogs::show_manual_connect() {
    if (!main_) return;
    MainWindow& m = *main_;
    recent_window_->hide();
    input_window_->hide();
    m.set_manual_connect_open(true);
    manual_->set_address(m.manual_connect_address());
    manual_->set_font_family(m.font_family());
    manual_->set_dialog_title(m.manual_connect_text());
    manual_->set_cancel_button_text(m.cancel_text());
    manual_->set_connect_button_text(m.connect_text());
    show_modal(manual_window_.get(), kManualConnectSize);
}

void Dialogs::show_about() {
    if (!main_) return;
    MainWindow& m = *main_;
    m.set_about_open(true);
    const auto language = language_for_menu_index(m.language_index());
    about_->set_version_text(m.version_text());
    about_->set_app_title(m.window_title());
    about_->set_font_family(m.font_family());
    about_->set_about_text(m.about_text());
    about_->set_website_label_text(m.website_text());
    about_->set_website_address_text(qs(kWebsiteAddress));
    about_->set_tagline_text(m.tagline_text());
    about_->set_contact_label_text(m.contact_label_text());
    about_->set_contact_address_text(m.contact_email_text());
    about_->set_email_text(m.email_label_text());
    // A support line in Chinese for the two Chinese languages; empty otherwise.
    QString extra;
    if (language == config::UiLanguage::SimplifiedChinese) extra = QStringLiteral("中文支持：") + m.contact_email_text();
    if (language == config::UiLanguage::TraditionalChinese) extra = QStringLiteral("中文支援：") + m.contact_email_text();
    about_->set_extra_contact_text(extra);
    about_->set_toolkit_credit_text(m.credit_text());
    about_->set_toolkit_link_text(m.credit_link_text());
    about_->set_ok_text(m.ok_text());
    // The markup's height binding has followed the texts set above.
    const double height = about_window_->property("window_height").toDouble();
    show_modal(about_window_.get(), DialogSize{kAboutWidth, height});
}

void Dialogs::show_popup(QQuickWindow* popup, double anchor_x, double anchor_y, double w, double h) {
    const PhysicalRect rect = place_popup_near_pointer(popup, anchor_x, anchor_y, w, h);
    popup->show();
    set_window_geometry(popup, rect);
    auto& seam = control_.seam();
    if (const auto handle = seam.native_window(static_cast<std::uint64_t>(popup->winId()))) {
        control_.activation_fix().install(handle);
    }
    QPointer<QQuickWindow> weak(popup);
    (void)timers_.single_shot(kReplaceDelay, [this, weak, rect] {
        if (weak && weak->isVisible()) set_window_geometry(weak, rect);
    });
}

void Dialogs::show_recent_connections() {
    if (!main_) return;
    MainWindow& m = *main_;
    input_window_->hide();
    manual_window_->hide();
    recent_->set_font_family(m.font_family());
    recent_->set_recent_connections_text(m.recent_connections_text());
    recent_->set_restore_text(m.restore_text());
    recent_->set_rows(m.recent_connections_model());
    show_popup(recent_window_.get(), m.popup_anchor_x(), m.popup_anchor_y(), kRecentSize.w, kRecentSize.h);
    // After the popup's second placement (same delay, queued first): it comes to the front.
    QPointer<QQuickWindow> weak(recent_window_.get());
    (void)timers_.single_shot(kReplaceDelay, [weak] {
        if (weak && weak->isVisible()) weak->raise();
    });
}

void Dialogs::show_input_devices() {
    if (!main_) return;
    MainWindow& m = *main_;
    recent_window_->hide();
    manual_window_->hide();
    const auto geometry = fill_input_devices_window(m, *input_);
    show_popup(input_window_.get(), m.input_devices_anchor_x(), m.input_devices_anchor_y(), kInputDevicesWidth,
               geometry.window_height);
}

void Dialogs::close_popup_windows() {
    recent_window_->hide();
    input_window_->hide();
}

void Dialogs::show_settings_at_start() {
    if (!main_) return;
    MainWindow& m = *main_;
    m.set_settings_open(true);
    settings_->set_share_name(m.share_name());
    settings_->set_password(m.share_password());
    settings_->set_font_family(m.font_family());
    settings_->set_dialog_title(m.settings_text());
    settings_->set_share_name_label(m.share_name_text());
    settings_->set_password_label(m.password_text());
    settings_->set_optional_placeholder(m.optional_text());
    settings_->set_save_button_text(m.save_settings_text());
    settings_->set_share_hint(qs(settings_start_hint(language_for_menu_index(m.language_index()))));
    show_modal(settings_window_.get(), kSettingsSize);
}

// ---- close requests and relays ------------------------------------------------------------------------

CloseAnswer Dialogs::close_modal_by_title_bar(QQuickWindow*, void (MainWindow::*clear)(const bool&)) {
    if (!main_) return CloseAnswer::Hide;
    if (const auto main = control_.main_window_handle()) control_.seam().enable_window(main, true);
    control_.bring_window_to_front();
    ((*main_).*clear)(false);
    return CloseAnswer::Hide;
}

void Dialogs::install_handlers() {
    if (main_) main_->on_main_window_close_requested.set([this] { show_close_dialog(); });

    settings_->set_close_request_handler([this] {
        if (!main_) return CloseAnswer::Hide;
        if (!blank(main_->share_name())) {
            main_->set_settings_open(false);
            close_modal_later(settings_window_.get());
        } else {
            place_dialog_centered(settings_window_.get(), kSettingsSize.w, kSettingsSize.h);
        }
        return CloseAnswer::KeepShown;
    });
    close_->set_close_request_handler(
        [this] { return close_modal_by_title_bar(close_window_.get(), &MainWindow::set_close_dialog_open); });
    manual_->set_close_request_handler(
        [this] { return close_modal_by_title_bar(manual_window_.get(), &MainWindow::set_manual_connect_open); });
    about_->set_close_request_handler(
        [this] { return close_modal_by_title_bar(about_window_.get(), &MainWindow::set_about_open); });

    settings_->on_settings_save.set([this](const QString& name, const QString& password) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty() || !main_) return;
        main_->set_share_name(trimmed);
        main_->set_share_password(password);
        main_->save_share_settings(trimmed, password);
        close_modal_later(settings_window_.get());
        if (main_) main_->set_settings_open(false);
    });
    settings_->on_settings_cancel.set([this] {
        if (!main_) return;
        if (!blank(main_->share_name())) {
            close_modal_later(settings_window_.get());
            main_->set_settings_open(false);
        } else {
            place_dialog_centered(settings_window_.get(), kSettingsSize.w, kSettingsSize.h);
        }
    });

    manual_->on_manual_connect_connect.set([this](const QString& address) {
        if (main_) {
            main_->set_manual_connect_address(address);
            main_->manual_connect_requested(address);
        }
        close_modal_later(manual_window_.get());
        if (main_) main_->set_manual_connect_open(false);
    });
    manual_->on_manual_connect_close.set([this] {
        close_modal_later(manual_window_.get());
        if (main_) main_->set_manual_connect_open(false);
    });

    input_->on_input_devices_screenshot.set([this](const QString& key) {
        if (main_) {
            main_->request_screenshot(key);
            main_->set_input_devices_open(false);
        }
        hide_window_later(input_window_.get());
    });
    input_->on_input_devices_remove.set([this](const QString& key) {
        if (main_) main_->remove_machine(key);
        hide_window_later(input_window_.get());
        if (main_) main_->set_input_devices_open(false);
    });
    input_->on_input_devices_set_machine_sharing.set([this](const QString& key, bool enabled) {
        if (main_) main_->set_machine_sharing(key, enabled);
    });
    input_->on_input_devices_set_device_shared.set([this](const QString& owner, const QString& device, bool shared) {
        if (main_) main_->set_input_device_shared(owner, device, shared);
    });
    input_->on_input_devices_close.set([this] {
        hide_window_later(input_window_.get());
        if (main_) main_->set_input_devices_open(false);
    });

    recent_->on_recent_connections_restore.set([this](const QString& key) {
        if (main_) main_->restore_machine(key);
        hide_window_later(recent_window_.get());
        if (main_) main_->set_recent_connections_open(false);
    });
    recent_->on_recent_connections_close.set([this] {
        hide_window_later(recent_window_.get());
        if (main_) main_->set_recent_connections_open(false);
    });

    close_->on_close_dialog_minimize.set([this] {
        close_modal_later(close_window_.get(), [this] {
            if (!main_) return;
            main_->set_close_dialog_open(false);
            main_->minimize_to_tray();
        });
    });
    close_->on_close_dialog_quit.set([this] {
        close_modal_later(close_window_.get(), [this] {
            if (!main_) return;
            main_->set_close_dialog_open(false);
            main_->quit_app();
        });
    });
    close_->on_close_dialog_cancel.set([this] {
        if (main_) main_->set_close_dialog_open(false);
        close_modal_later(close_window_.get());
    });

    about_->on_about_close.set([this] {
        if (main_) main_->set_about_open(false);
        close_modal_later(about_window_.get());
    });
    about_->on_about_open_email.set([this] {
        open_external_url_logged("mailto:" + (main_ ? main_->contact_email_text().toStdString() : std::string(kContactEmail)));
    });
    about_->on_about_open_website.set([] { open_external_url_logged(kWebsiteAddress); });
    about_->on_about_open_toolkit_site.set([] { open_external_url_logged(kToolkitAddress); });
}

}  // namespace korvane::glent_app
