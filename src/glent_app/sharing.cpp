#include "glent_app/sharing.hpp"

#include "core_ipc/core_command.hpp"
#include "glent_app/core_control.hpp"
#include "glent_app/layout_edit.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/ui_texts.hpp"
#include "logging.hpp"

namespace korvane::glent_app {

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

void apply_sharing_choice(GuiState& state, MainWindow* window, bool enabled, const Clock& clock) {
    state.with([&](GuiStateFields& f) {
        f.desired_sharing = enabled;
        f.pending_sharing = enabled;
        f.pending_sharing_since = clock.now();
        if (f.last_status) {
            f.last_status->sharing_enabled = enabled;
            set_screen_enabled(f.last_status->layout, screen_layout::Local{}, enabled, clock);
        }
    });
    if (!window) return;
    const UiTexts& t = ui_texts_for_language(language_for_menu_index(window->language_index()));
    window->set_sharing_enabled(enabled);
    window->set_sharing_button_text(qs(t[enabled ? text_id::kStopSharing : text_id::kShareInput]));
    window->set_status_text(qs(t[enabled ? text_id::kRunning : text_id::kStopped]));
    window->set_core_running(enabled);
    fit_button_widths(*window);
}

void set_sharing(GuiState& state, MainWindow* window, bool enabled, const Clock& clock) {
    if (!window) return;
    apply_sharing_choice(state, window, enabled, clock);
    if (auto sent = core_ipc::send_core_command(core_ipc::SetSharing{enabled}); !sent) {
        logging::warn(kLogTarget, "[gui:glent] failed to send sharing command: {}", sent.error().text);
        window->set_status_text(QString::fromStdString("Failed to change sharing: " + sent.error().text));
        window->set_core_running(false);
        fit_status_badge_width(*window);
    }
}

}  // namespace korvane::glent_app
