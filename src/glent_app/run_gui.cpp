#include "glent_app/run_gui.hpp"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <pthread.h>

#include <algorithm>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "core_ipc/core_command.hpp"
#include "glent_app/application.hpp"
#include "glent_app/autostart.hpp"
#include "glent_app/entry.hpp"
#include "glent_app/language.hpp"
#include "glent_app/local_address.hpp"
#include "glent_app/sharing.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/tray_start.hpp"
#include "glent_app/ui_texts.hpp"
#include "logging.hpp"
#include "sim/shell/shell.hpp"
#include "util/text.hpp"

namespace korvane::glent_app {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string adopted_device_id(const CoreSystem& core) {
    auto status = core.read_status();
    if (status && status_fresh(*status, core.unix_ms(), kCoreHealthFreshMs) && !status->machines.empty() &&
        !is_blank(status->machines.front().device_id)) {
        return status->machines.front().device_id;
    }
    return config::new_device_id();
}

}  // namespace

config::AppConfig prepare_gui_config(const CoreSystem& core) {
    auto stored = config::read_stored_app_config();
    config::AppConfig c;
    if (stored) {
        c = std::move(*stored);
    } else {
        c.language = config::detect_ui_language();
    }
    if (is_blank(c.device_id)) {
        c.device_id = adopted_device_id(core);
        if (auto st = config::write_app_config(c); !st) {
            logging::warn(kLogTarget, "[gui:glent] failed to save device id: {}", st.error().text);
        }
    }
    c.share_name = std::string(trim(c.share_name));
    return c;
}

Result<std::unique_ptr<GuiSession>> GuiSession::start(GuiRunOptions options) {
    std::unique_ptr<GuiSession> s(new GuiSession);
    s->options_ = std::move(options);
    if (s->options_.platform) {
        s->platform_ = *s->options_.platform;
    } else {
        s->own_shell_ = std::make_unique<sim::Shell>();
        s->platform_ = s->own_shell_->platform();
    }
    s->timers_ = std::make_unique<QtUiTimers>();
    s->config_ = prepare_gui_config(s->options_.core);
    sync_gui_autostart(*s->platform_.registry, s->config_.autostart, s->options_.core.current_exe);

    if (auto outcome = ensure_core_running(s->options_.core); outcome) {
        logging::info(kLogTarget, "[gui:glent] core startup result: {}", outcome_name(*outcome));
        s->core_spawned_ = *outcome == CoreStartOutcome::Spawned;
    } else {
        logging::warn(kLogTarget, "[gui:glent] failed to start core: {}", outcome.error().text);
    }
    if (auto p = core_ipc::send_core_command(core_ipc::SetSharing{true}); !p) {
        logging::warn(kLogTarget, "[gui:glent] failed to request default sharing on startup: {}", p.error().text);
    }
    if (auto p = core_ipc::send_core_command(core_ipc::UpdateSettings{s->config_.share_name, s->config_.password}); !p) {
        logging::warn(kLogTarget, "[gui:glent] failed to send startup settings to core: {}", p.error().text);
    }

    s->engine_ = std::make_unique<QQmlApplicationEngine>();
    prepare_qml_engine(*s->engine_);
    s->state_ = std::make_unique<MainWindow>();
    auto window = create_main_window(*s->engine_, *s->state_);
    if (!window) return fail(window.error());
    s->window_ = std::move(*window);
    // The shared state exists before the windows' handlers, which hold it.
    s->gui_state_ = std::make_shared<GuiState>(s->config_);
    s->control_ = std::make_unique<MainWindowControl>(s->window_.get(), s->state_.get(), s->gui_state_, s->tray_,
                                                      *s->timers_, *s->platform_.activation);
    auto dialogs = Dialogs::create(*s->engine_, s->state_.get(), s->window_.get(), *s->control_, *s->timers_);
    if (!dialogs) return fail(dialogs.error());
    s->dialogs_ = std::move(*dialogs);

    MainWindow& w = *s->state_;
    const auto& c = s->config_;
    w.set_window_title(QStringLiteral("Korvane"));
    w.set_version_text(qs(kVersionText));
    w.set_font_family(qs(ui_font_family(c.language)));
    w.set_local_address_text(qs(s->local_address()));
    w.set_manual_connect_address(qs(c.manual_address));
    w.set_sharing_button_text(QStringLiteral("Share Input"));
    w.set_sharing_enabled(true);
    w.set_status_text(QStringLiteral("Starting..."));
    w.set_core_running(false);
    w.set_share_name(qs(c.share_name));
    w.set_share_password(qs(c.password));
    w.set_run_at_login_checked(c.autostart);
    w.set_input_device_control_enabled(c.option7);
    QStringList names;
    for (auto language : kLanguageMenuOrder) names << qs(language_display_name(language));
    w.set_language_model(names);
    w.set_language_index(menu_index_for_language(c.language));
    apply_language_texts(w, c.language);
    fit_button_widths(w);
    w.screen_cards_model()->set_rows({});
    w.recent_connections_model()->set_rows({});
    w.input_devices_model()->set_rows({});
    w.set_has_recent_connections(false);
    w.set_input_devices_available(false);

    s->dialogs_->install_handlers();

    if (s->platform_.tray) {
        start_tray(*s->tray_, *s->platform_.tray, tray_icon_bytes(), s->options_.tray_wait);
        localize_tray_labels(*s->tray_, c.language, false);
        if (s->own_shell_) s->tray_bridge_ = TrayBridge::create_if_available(s->own_shell_->tray(), s->tray_);
    }

    GuiSession* session = s.get();
    // The update notice, its two callbacks, then the automatic check.
    if (s->options_.update.state_path.empty()) s->options_.update.state_path = config::update_state_path();
    UpdatePageDeps page_deps;
    page_deps.state_path = s->options_.update.state_path;
    page_deps.show_main_window = [session] { session->show_main_window(); };
    page_deps.open_external_url = [session](const QString& url) { session->state_->open_link(url); };
    s->update_page_ = std::make_unique<UpdatePage>(s->state_.get(), s->window_.get(), s->gui_state_, page_deps);
    s->update_poster_ = std::make_shared<UiPoster>(s->update_page_.get());
    w.on_close_update_notice_clicked.set([session] { session->update_page_->close_update_notice(); });
    w.on_check_for_updates.set([session] { session->start_update_check(true); });
    s->start_update_check(false);

    // The web view follows the window's size and the notice bar's height.
    auto* follow = new QTimer(s->update_page_.get());
    follow->setInterval(100);
    QObject::connect(follow, &QTimer::timeout, s->update_page_.get(), [session] {
        session->update_page_->resize_update_web_view();
    });
    follow->start();

    s->editor_ = std::make_unique<LayoutEditor>(
        s->state_.get(), s->gui_state_, LayoutEditDeps{system_clock(), [raw = s.get()] { return raw->local_address(); }});
    s->editor_->connect(w);
    s->install_handlers();
    s->minimize_watch_ = s->timers_->repeat(kMinimizeWatchPeriod, [session] { session->minimize_watch(); });

    if (auto st = s->start_status_thread(); !st) return fail(st.error());

    for (const auto& a : s->options_.args) s->started_minimized_ = s->started_minimized_ || a == kStartMinimizedFlag;
    s->window_->show();
    if (!s->window_->isVisible()) return fail("cannot show the main window");
    s->control_->capture_main_window_handle();
    // The native handle may only exist once the event loop runs.
    s->handle_retry_ = s->timers_->single_shot(std::chrono::milliseconds(1), [session] {
        session->control_->capture_main_window_handle();
    });
    if (trim(c.share_name).empty()) {
        s->dialogs_->show_settings_at_start();
    } else if (s->started_minimized_) {
        s->hide_main_window();
    }
    return s;
}

void GuiSession::install_handlers() {
    MainWindow& w = *state_;
    GuiSession* session = this;
    w.on_set_sharing.set([session](bool on) { set_sharing(*session->gui_state_, session->state_.get(), on); });
    w.on_toggle_sharing.set([session] {
        set_sharing(*session->gui_state_, session->state_.get(), !session->state_->sharing_enabled());
    });
    w.on_select_language.set([session](const QString& name) {
        LanguageHooks hooks;
        hooks.localize_tray = [session](config::UiLanguage language, bool hidden) {
            localize_tray_labels(*session->tray_, language, hidden);
        };
        hooks.rerender_update_notice = [session](const updater::UpdateNotice& notice, config::UiLanguage l) {
            session->update_page_->rerender_notes(notice, l);
        };
        select_language(name.toStdString(), session->state_.get(), *session->gui_state_, hooks);
    });
    w.on_set_run_at_login.set([session](bool enabled) {
        set_run_at_login(session->state_.get(), *session->gui_state_, *session->platform_.registry, enabled,
                         session->options_.core.current_exe);
    });
    w.on_save_share_settings.set([session](const QString& name, const QString& password) {
        save_share_settings(*session->pending_settings_, *session->gui_state_, session->options_.core, name.toStdString(),
                            password.toStdString());
    });
    w.on_share_settings_edited.set([session](const QString& name, const QString& password) {
        share_settings_edited(session->pending_settings_, session->gui_state_, *session->timers_, session->options_.core,
                              name.toStdString(), password.toStdString());
    });
    w.on_manual_connect_requested.set([session](const QString& text) {
        manual_connect(session->state_.get(), *session->gui_state_, text.toStdString());
    });
    w.on_set_input_device_shared.set([session](const QString& owner, const QString& device, bool shared) {
        set_input_device_shared(session->state_.get(), *session->gui_state_, owner.toStdString(), device.toStdString(),
                                shared);
    });
    w.on_request_screenshot.set([session](const QString& key) { request_screenshot(*session->gui_state_, key.toStdString()); });
    w.on_open_firewall_settings.set([] { open_firewall_settings(); });
    w.on_open_website.set([] { open_external_url_logged(kWebsiteAddress); });
    w.on_open_link.set([](const QString& url) {
        const std::string trimmed(trim(url.toStdString()));
        if (!trimmed.empty()) open_external_url_logged(trimmed);
    });
    w.on_open_update.set([session] {
        const std::string link = session->state_->update_url().toStdString();
        if (!trim(link).empty()) open_external_url_logged(link);
    });
    w.on_fix_accessibility.set([] { run_system_setup_in_background(); });
    w.on_fix_input_monitoring.set([] { run_system_setup_in_background(); });
    w.on_repair_permissions.set([] { run_system_setup_in_background(); });
    w.on_show_input_devices.set([session] { session->dialogs_->show_input_devices(); });
    w.on_show_manual_connect.set([session] { session->dialogs_->show_manual_connect(); });
    w.on_show_recent_connections.set([session] { session->dialogs_->show_recent_connections(); });
    w.on_show_about.set([session] { session->dialogs_->show_about(); });
    w.on_show_close_dialog.set([session] { session->dialogs_->show_close_dialog(); });
    w.on_close_popup_windows.set([session] { session->dialogs_->close_popup_windows(); });
    w.on_minimize_to_tray.set([session] { session->hide_main_window(); });
    w.on_quit_app.set([session] { session->quit_app(); });
}

void GuiSession::minimize_watch() {
    if (!window_ || !control_) return;
    if (minimize_watch_hides(*gui_state_, control_->minimized(), system_clock().now())) hide_main_window();
}

void GuiSession::quit_app() {
    (void)core_ipc::send_core_command(core_ipc::SetSharing{false});
    tray_->shutdown();
    QCoreApplication::quit();
}

std::string GuiSession::local_address() const {
    return options_.local_address ? options_.local_address() : cached_local_ipv4_address();
}

void GuiSession::show_main_window() {
    if (control_) control_->show_main_window();
}

void GuiSession::hide_main_window() {
    if (control_) control_->hide_main_window();
}

void GuiSession::start_update_check(bool manual) {
    update_checks_.start(gui_state_, manual, options_.update, update_poster_, QPointer<UpdatePage>(update_page_.get()));
}

Status GuiSession::start_status_thread() {
    poster_ = std::make_unique<UiPoster>(state_.get());
    QPointer<MainWindow> window(state_.get());
    std::shared_ptr<GuiState> gui_state = gui_state_;
    auto deliver = [this, window, gui_state](StatusDelivery d) {
        StatusEnv env;
        env.local_address = [this] { return local_address(); };
        env.show_main_window = [this] { show_main_window(); };
        env.hide_main_window = [this] { hide_main_window(); };
        env.quit = [] { QCoreApplication::quit(); };
        apply_core_status(window.data(), *gui_state, std::move(d), env);
    };
    StatusLoopDeps deps = options_.status_deps ? options_.status_deps() : real_status_loop_deps({}, {});
    UiPoster* poster = poster_.get();
    deps.post = [poster](std::function<void()> work) { return poster->post(std::move(work)); };
    deps.deliver = std::move(deliver);
    try {
        status_thread_ = std::jthread([deps = std::move(deps), tray = tray_](std::stop_token stop) {
            ::pthread_setname_np(::pthread_self(), std::string(kStatusThreadName).substr(0, 15).c_str());
            gui_status_loop(stop, tray, deps);
        });
    } catch (const std::system_error& e) {
        return fail(fmt::format("the status loop cannot be started: {}", e.what()));
    }
    return {};
}

GuiSession::~GuiSession() {
    if (update_poster_) update_poster_->close();
    update_checks_.stop();
    update_page_.reset();
    if (poster_) poster_->close();
    if (status_thread_.joinable()) {
        status_thread_.request_stop();
        status_thread_.join();
    }
    // The tray thread ends while the notification area it uses still exists.
    tray_bridge_.reset();
    tray_->shutdown();
    if (minimize_watch_) minimize_watch_->cancel();
    if (handle_retry_) handle_retry_->cancel();
    // The handlers and the window control go first, then the windows before the engine that made them
    // and the state they bind to.
    dialogs_.reset();
    editor_.reset();
    control_.reset();
    window_.reset();
    engine_.reset();
    state_.reset();
}

void GuiSession::finish() {
    if (finished_) return;
    finished_ = true;
    // Deliveries still queued are dropped with the closed poster; the thread ends at its next post.
    if (poster_) poster_->close();
    if (update_poster_) update_poster_->close();
    update_checks_.stop();
    status_thread_.request_stop();
    if (status_thread_.joinable()) status_thread_.join();
    (void)core_ipc::send_core_command(core_ipc::SetSharing{false});
    tray_->shutdown();
    if (core_spawned_) {
        logging::info(kLogTarget, "[gui:glent] GUI-started core left running; sharing was disabled on exit");
    }
}

Status run_gui(GuiRunOptions options) {
    auto session = GuiSession::start(std::move(options));
    if (!session) return fail(session.error());
    QuitOnSignals quit_on_signals;
    const int rc = QApplication::exec();
    (*session)->finish();
    if (rc != 0) return fail("the event loop ended with code " + std::to_string(rc));
    return {};
}

}  // namespace korvane::glent_app
