#include "glent_app/run_gui.hpp"

#include <QApplication>

#include <algorithm>

#include "core_ipc/core_command.hpp"
#include "glent_app/application.hpp"
#include "glent_app/ui_texts.hpp"
#include "logging.hpp"
#include "util/text.hpp"

namespace korvane::glent_app {

namespace {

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
    w.set_window_title(QStringLiteral("Korvane"));
    w.set_version_text(QString::fromUtf8(kVersionText.data(), static_cast<qsizetype>(kVersionText.size())));
    w.set_font_family(QString::fromUtf8(ui_font_family(s->config_.language)));

    s->window_->show();
    if (!s->window_->isVisible()) return fail("cannot show the main window");
    return s;
}

GuiSession::~GuiSession() {
    // The window goes before the engine that made it and the state it binds to.
    window_.reset();
    engine_.reset();
    state_.reset();
}

void GuiSession::finish() {
    (void)core_ipc::send_core_command(core_ipc::SetSharing{false});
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
