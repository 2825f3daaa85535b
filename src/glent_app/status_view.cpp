#include "glent_app/status_view.hpp"

#include <algorithm>

#include "glent_app/core_control.hpp"
#include "glent_app/ui_texts.hpp"

namespace korvane::glent_app {

namespace {

// The Unicode scalar values of a text, split into ASCII and the rest.
struct CharCount {
    int ascii = 0;
    int other = 0;
};

CharCount count_chars(std::string_view utf8) {
    CharCount c;
    for (unsigned char b : utf8) {
        if (b < 0x80) ++c.ascii;
        else if ((b & 0xC0) != 0x80) ++c.other;  // a lead byte starts one scalar value
    }
    return c;
}

CharCount count_chars(const QString& text) { return count_chars(std::string_view(text.toStdString())); }

float fitted(const QString& text, float px, float margin, float lo, float hi) {
    return std::clamp(estimate_text_width(text.toStdString(), px) + margin, lo, hi);
}

float compact(const QString& text, float lo, float hi) { return fitted(text, 11, 28, lo, hi); }
float large(const QString& text, float lo, float hi) { return fitted(text, 13, 36, lo, hi); }

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

float estimate_text_width(std::string_view utf8, float px) {
    auto c = count_chars(utf8);
    return static_cast<float>(c.ascii) * 0.58f * px + static_cast<float>(c.other) * px;
}

void fit_status_badge_width(MainWindow& w) {
    auto c = count_chars(w.core_running() ? w.running_text() : w.status_text());
    w.set_status_badge_width(std::clamp(static_cast<float>(7 * c.ascii + 13 * c.other + 42), 74.0f, 180.0f));
}

void fit_button_widths(MainWindow& w) {
    fit_status_badge_width(w);
    w.set_manual_connect_button_width(compact(w.manual_connect_text(), 76, 150));
    w.set_sharing_button_width(large(w.sharing_button_text(), 96, 160));
    w.set_minimize_button_width(large(w.minimize_text(), 96, 150));
    w.set_recent_connections_button_width(compact(w.recent_connections_text(), 62, 150));
    w.set_current_badge_width(compact(w.current_badge_text(), 58, 118));
    w.set_source_badge_width(compact(w.source_badge_text(), 62, 128));
    w.set_accessibility_button_width(compact(w.accessibility_text(), 82, 160));
    w.set_input_monitoring_button_width(compact(w.input_monitoring_text(), 96, 180));
    w.set_repair_button_width(compact(w.repair_permissions_text(), 96, 180));
    w.set_firewall_button_width(compact(w.firewall_settings_text(), 96, 180));
}

void apply_status_line(MainWindow& w, const std::optional<CoreStatusSnapshot>& s, std::uint64_t now_ms) {
    const UiTexts& t = ui_texts_for_language(language_for_menu_index(w.language_index()));
    if (!s) {
        w.set_status_text(qs(t[text_id::kCoreNotRunning]));
        w.set_core_running(false);
    } else {
        const bool fresh = status_fresh(*s, now_ms, kDisplayFreshMs);
        if (fresh) w.set_status_text(qs(t[s->sharing_enabled ? text_id::kRunning : text_id::kStopped]));
        else w.set_status_text(qs(t[text_id::kCoreStatusStale]));
        w.set_core_running(fresh && s->sharing_enabled && s->input_available);
    }
    fit_status_badge_width(w);
}

void apply_core_status(MainWindow* window, GuiState& state, StatusDelivery delivery, std::uint64_t now_ms,
                       const StatusApplyHooks& hooks) {
    if (!window) return;
    state.with([&](GuiStateFields& f) { f.last_status = delivery.status; });
    for (const auto& command : delivery.commands) {
        if (std::holds_alternative<core_ipc::ShowMainWindow>(command) && hooks.show_main_window) {
            hooks.show_main_window();
        }
    }
    apply_status_line(*window, delivery.status, now_ms);
}

}  // namespace korvane::glent_app
