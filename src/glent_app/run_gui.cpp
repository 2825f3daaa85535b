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
#include "glent_app/language.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/ui_texts.hpp"
#include "logging.hpp"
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
    s->config_ = prepare_gui_config(s->options_.core);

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

    MainWindow& w = *s->state_;
    const auto& c = s->config_;
    w.set_window_title(QStringLiteral("Korvane"));
    w.set_version_text(qs(kVersionText));
    w.set_font_family(qs(ui_font_family(c.language)));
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

    s->gui_state_ = std::make_shared<GuiState>(c);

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

    LanguageHooks language_hooks;
    language_hooks.rerender_update_notice = [session](const updater::UpdateNotice& notice, config::UiLanguage l) {
        session->update_page_->rerender_notes(notice, l);
    };
    w.on_select_language.set([session, language_hooks](const QString& name) {
        select_language(name.toStdString(), session->state_.get(), *session->gui_state_, language_hooks);
    });
    // The web view follows the window's size and the notice bar's height.
    auto* follow = new QTimer(s->update_page_.get());
    follow->setInterval(100);
    QObject::connect(follow, &QTimer::timeout, s->update_page_.get(), [session] {
        session->update_page_->resize_update_web_view();
    });
    follow->start();

    if (auto st = s->start_status_thread(); !st) return fail(st.error());

    for (const auto& a : s->options_.args) s->started_minimized_ = s->started_minimized_ || a == kStartMinimizedFlag;
    s->window_->show();
    if (!s->window_->isVisible()) return fail("cannot show the main window");
    return s;
}

void GuiSession::show_main_window() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void GuiSession::start_update_check(bool manual) {
    update_checks_.start(gui_state_, manual, options_.update, update_poster_, QPointer<UpdatePage>(update_page_.get()));
}

Status GuiSession::start_status_thread() {
    poster_ = std::make_unique<UiPoster>(state_.get());
    QPointer<MainWindow> window(state_.get());
    std::shared_ptr<GuiState> gui_state = gui_state_;
    auto deliver = [this, window, gui_state](StatusDelivery d) {
        StatusApplyHooks hooks;
        hooks.show_main_window = [this] { show_main_window(); };
        apply_core_status(window.data(), *gui_state, std::move(d), unix_millis(), hooks);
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
    // The window goes before the engine that made it and the state it binds to.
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
