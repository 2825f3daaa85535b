#include "glent_app/status_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core_ipc/core_command.hpp"
#include "glent_app/canvas.hpp"
#include "glent_app/core_control.hpp"
#include "glent_app/layout_edit.hpp"
#include "glent_app/status_texts.hpp"
#include "glent_app/text_width.hpp"
#include "glent_app/ui_texts.hpp"
#include "logging.hpp"
#include "util/siphash.hpp"

namespace korvane::glent_app {

namespace sl = screen_layout;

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

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

float compact(const QString& text, float lo, float hi) { return compact_chip_width(text.toStdString(), lo, hi); }
float large(const QString& text, float lo, float hi) { return large_chip_width(text.toStdString(), lo, hi); }

// Fields go in with their lengths, so that no two different statuses feed the same bytes.
struct SignatureFeed {
    SipHasher13 h;
    void flag(bool b) { h.write_u8(b ? 1 : 0); }
    void u16(std::uint16_t v) {
        h.write_u8(static_cast<std::uint8_t>(v));
        h.write_u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u64(std::uint64_t v) { h.write_u64(v); }
    void text(std::string_view s) {
        h.write_u64(s.size());
        h.write(s);
    }
    void opt(const std::optional<std::string>& s) {
        flag(s.has_value());
        if (s) text(*s);
    }
};

}  // namespace

float estimate_text_width(std::string_view utf8, float px) {
    auto c = count_chars(utf8);
    return static_cast<float>(c.ascii) * 0.58f * px + static_cast<float>(c.other) * px;
}

void fit_status_badge_width(MainWindow& w) {
    auto c = count_chars((w.core_running() ? w.running_text() : w.status_text()).toStdString());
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

bool display_fresh(const CoreStatusSnapshot& s, std::uint64_t now_ms) { return status_fresh(s, now_ms, kDisplayFreshMs); }

std::uint64_t render_signature(const std::optional<CoreStatusSnapshot>& status, bool fresh,
                               std::string_view local_address) {
    SignatureFeed f;
    f.flag(status.has_value());
    if (!status) return f.h.finish();
    const CoreStatusSnapshot& s = *status;
    f.flag(fresh);
    f.flag(s.running);
    f.flag(s.sharing_enabled);
    f.u16(s.listen_port);
    f.text(local_address);
    f.u64(s.peer_count);
    f.text(s.status_text);
    f.flag(s.input_available);
    f.opt(s.active_device_id);
    f.opt(s.focus_source_device_id);
    f.flag(s.transfer.has_value());
    if (s.transfer) {
        f.text(s.transfer->name);
        f.u64(s.transfer->transferred_bytes);
        f.u64(s.transfer->total_bytes);
        f.flag(s.transfer->flag);
    }
    f.u64(s.recent_errors.size());
    for (const auto& e : s.recent_errors) f.text(e);
    const auto layout = sl::serialize_screen_layout(s.layout);
    f.u64(layout.size());
    f.h.write(layout);
    f.u64(s.machines.size());
    for (const auto& m : s.machines) {
        f.text(m.device_id);
        f.text(m.label);
        f.flag(m.online);
        f.u64(m.devices.size());
        for (const auto& d : m.devices) {
            f.text(d.id);
            f.text(d.name);
            f.u64(static_cast<std::uint64_t>(d.kind));
            f.flag(d.shared);
        }
    }
    return f.h.finish();
}

void write_status_properties(MainWindow& w, const std::optional<CoreStatusSnapshot>& status, bool fresh,
                             std::string_view local_address) {
    const config::UiLanguage language = language_for_menu_index(w.language_index());
    const UiTexts& t = ui_texts_for_language(language);
    if (!status) {
        w.set_status_text(qs(t[text_id::kCoreNotRunning]));
        w.set_core_running(false);
        fit_status_badge_width(w);
        w.set_sharing_button_text(qs(t[text_id::kShareInput]));
        w.set_sharing_enabled(false);
        fit_button_widths(w);
        w.set_local_machine_text(qs(std::string(t[text_id::kCoreNotRunning]) + "..."));
        w.set_local_scale_text(QString());
        w.set_peer_count_text(qs(connected_count_text(0, language)));
        w.set_layout_summary_text(QStringLiteral("No layout data yet."));
        w.screen_cards_model()->set_rows({});
        w.recent_connections_model()->set_rows({});
        w.input_devices_model()->set_rows({});
        w.set_has_recent_connections(false);
        w.set_input_devices_available(false);
        w.set_transfer_active(false);
        w.set_permission_panel_visible(false);
        w.set_accessibility_button_visible(false);
        w.set_input_monitoring_button_visible(false);
        w.set_repair_button_visible(false);
        w.set_firewall_button_visible(false);
        return;
    }
    const CoreStatusSnapshot& s = *status;
    if (fresh) w.set_status_text(qs(t[s.sharing_enabled ? text_id::kRunning : text_id::kStopped]));
    else w.set_status_text(qs(t[text_id::kCoreStatusStale]));
    w.set_core_running(fresh && s.sharing_enabled && s.input_available);
    fit_status_badge_width(w);

    w.set_sharing_button_text(qs(t[s.sharing_enabled ? text_id::kStopSharing : text_id::kShareInput]));
    w.set_sharing_enabled(s.sharing_enabled);
    fit_button_widths(w);

    const sl::ScreenNode* local = sl::local_node(s.layout);
    w.set_local_machine_text(qs(fmt::format("{}\nListen port: {}\nPeers: {}",
                                            local ? screen_summary_text(*local) : "Local screen is not available",
                                            s.listen_port, s.peer_count)));
    w.set_local_address_text(qs(s.listen_port != 0 ? fmt::format("{}:{}", local_address, s.listen_port)
                                                   : std::string(local_address)));
    w.set_local_scale_text(local ? qs(screen_size_text(*local)) : QString());
    w.set_peer_count_text(qs(connected_count_text(s.peer_count, language)));

    std::string summary;
    for (const auto& n : s.layout.screens) {
        if (!summary.empty()) summary += "\n\n";
        summary += screen_summary_text(n);
    }
    w.set_layout_summary_text(summary.empty() ? QStringLiteral("No screens in layout.") : qs(summary));

    const CanvasView view = compute_canvas_view(s.layout.screens, t);
    w.screen_cards_model()->set_rows(build_screen_cards(s.layout.screens, view, s.machines, s.active_device_id,
                                                        s.focus_source_device_id, local_address));
    if (w.selected_machine_key().isEmpty() && !s.layout.screens.empty()) {
        select_screen(w, s.layout.screens.front(), local_address);
    }

    auto recent = recent_machine_rows(s.layout);
    w.set_has_recent_connections(!recent.empty());
    w.recent_connections_model()->set_rows(std::move(recent));

    auto devices = all_input_device_rows(s.machines);
    w.set_input_devices_available(w.input_device_control_enabled() && !devices.empty());
    w.input_devices_model()->set_rows(std::move(devices));

    if (s.transfer) {
        w.set_transfer_active(true);
        w.set_transfer_text(qs(transfer_line(*s.transfer)));
    } else {
        w.set_transfer_active(false);
        w.set_transfer_text(QString());
    }

    const PermissionNotice notice = permission_notice(s.recent_errors);
    w.set_permission_panel_visible(notice.visible);
    w.set_permission_text(qs(notice.text));
    w.set_permission_panel_height(notice.height);
    w.set_accessibility_button_visible(notice.needs_accessibility);
    w.set_input_monitoring_button_visible(notice.needs_input_monitoring);
    w.set_repair_button_visible(notice.needs_device_access);
    w.set_firewall_button_visible(notice.needs_firewall);
}

namespace {

bool drag_in_progress(const GuiStateFields& f) {
    return f.pointer_drag_active || f.pointer_drag_node.has_value() || !f.drag_starts.empty();
}

bool drag_guard_active(const GuiStateFields& f, Clock::steady_time now) {
    return f.drag_guard_since && now - *f.drag_guard_since <= kDragGuard;
}

void reconcile_sharing(GuiStateFields& f, CoreStatusSnapshot& s, bool fresh, const Clock& clock) {
    const auto now = clock.now();
    if (!f.pending_sharing_since) {
        if (!fresh || f.desired_sharing == s.sharing_enabled) return;
        logging::info(kLogTarget,
                      "[gui:glent] replaying desired sharing state after core/status mismatch: desired={} status={} seq={}",
                      f.desired_sharing, s.sharing_enabled, s.seq);
        if (auto sent = core_ipc::send_core_command(core_ipc::SetSharing{f.desired_sharing}); !sent) {
            logging::warn(kLogTarget, "[gui:glent] failed to replay sharing state to core: {}", sent.error().text);
            return;
        }
        f.pending_sharing = f.desired_sharing;
        f.pending_sharing_since = now;
        s.sharing_enabled = f.desired_sharing;
        set_screen_enabled(s.layout, sl::Local{}, f.desired_sharing, clock);
        return;
    }
    if (s.sharing_enabled == f.pending_sharing) {
        f.pending_sharing_since.reset();
    } else if (now - *f.pending_sharing_since < kSharingAckWait) {
        s.sharing_enabled = f.pending_sharing;
        set_screen_enabled(s.layout, sl::Local{}, f.pending_sharing, clock);
    } else {
        logging::warn(kLogTarget, "[gui:glent] core sharing ack timed out: desired={} status={} seq={}",
                      f.pending_sharing, s.sharing_enabled, s.seq);
        f.pending_sharing_since.reset();
    }
}

void guard_drag(GuiStateFields& f, std::optional<CoreStatusSnapshot>& s, Clock::steady_time now) {
    if (!drag_in_progress(f)) return;
    if (drag_guard_active(f, now)) {
        if (s && f.last_status) s->layout = f.last_status->layout;
        return;
    }
    logging::warn(kLogTarget, "[gui:glent] clearing stale drag guard so remote layout can refresh");
    f.pointer_drag_active = false;
    f.pointer_drag_node.reset();
    f.drag_starts.clear();
    f.drag_guard_since.reset();
}

void call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

void apply_core_status(MainWindow* window, GuiState& state, StatusDelivery delivery, const StatusEnv& env) {
    if (!window) return;
    std::optional<CoreStatusSnapshot> s = std::move(delivery.status);
    const std::uint64_t now_ms = env.clock.unix_ms();
    const bool fresh = s && display_fresh(*s, now_ms);

    state.with([&](GuiStateFields& f) {
        if (s) reconcile_sharing(f, *s, fresh, env.clock);
        guard_drag(f, s, env.clock.now());
        f.last_status = s;
    });

    for (const auto& command : delivery.commands) {
        if (std::holds_alternative<core_ipc::ShowMainWindow>(command)) call(env.show_main_window);
    }

    for (std::uint8_t event : delivery.tray_events) {
        switch (event) {
            case kTrayIconClicked: call(env.show_main_window); break;
            case kTrayToggleWindow:
                if (state.with([](GuiStateFields& f) { return f.window_hidden; })) call(env.show_main_window);
                else call(env.hide_main_window);
                break;
            case kTrayQuit:
                (void)core_ipc::send_core_command(core_ipc::SetSharing{false});
                call(env.quit);
                break;
            default: break;
        }
    }

    const std::string local_address = env.local_address ? env.local_address() : std::string();
    const std::uint64_t signature = render_signature(s, fresh, local_address);
    const bool refresh = state.with([&](GuiStateFields& f) {
        if (drag_guard_active(f, env.clock.now()) && drag_in_progress(f)) return false;
        if (f.render_signature == signature) return false;
        f.render_signature = signature;
        return true;
    });
    if (refresh) write_status_properties(*window, s, fresh, local_address);
}

}  // namespace korvane::glent_app
