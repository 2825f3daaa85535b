#include "glent_app/language.hpp"

#include <utility>

#include "glent_app/core_control.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/ui_texts.hpp"
#include "logging.hpp"

namespace korvane::glent_app {

namespace {

using Setter = void (MainWindow::*)(const QString&);

struct TextProperty {
    std::size_t id;
    Setter set;
};

// Every table text that has a property of its own; 0, 14, 50, 68 and 69 go elsewhere or nowhere.
constexpr TextProperty kTextProperties[] = {
    {1, &MainWindow::set_file_menu_text},
    {2, &MainWindow::set_recent_menu_text},
    {3, &MainWindow::set_sharing_menu_text},
    {4, &MainWindow::set_machines_menu_text},
    {5, &MainWindow::set_help_menu_text},
    {6, &MainWindow::set_check_updates_text},
    {7, &MainWindow::set_update_required_text},
    {8, &MainWindow::set_update_available_text},
    {9, &MainWindow::set_open_update_text},
    {10, &MainWindow::set_close_text},
    {11, &MainWindow::set_shared_input_text},
    {12, &MainWindow::set_auto_discover_text},
    {13, &MainWindow::set_running_text},
    {15, &MainWindow::set_peers_text},
    {16, &MainWindow::set_current_badge_text},
    {17, &MainWindow::set_source_badge_text},
    {18, &MainWindow::set_local_text},
    {19, &MainWindow::set_optional_text},
    {20, &MainWindow::set_minimize_text},
    {21, &MainWindow::set_show_window_text},
    {22, &MainWindow::set_quit_text},
    {23, &MainWindow::set_this_device_text},
    {24, &MainWindow::set_manual_connect_text},
    {25, &MainWindow::set_connect_text},
    {26, &MainWindow::set_cancel_text},
    {27, &MainWindow::set_settings_text},
    {28, &MainWindow::set_run_at_login_text},
    {29, &MainWindow::set_language_text},
    {30, &MainWindow::set_share_name_text},
    {31, &MainWindow::set_password_text},
    {32, &MainWindow::set_save_settings_text},
    {33, &MainWindow::set_transfer_label_text},
    {34, &MainWindow::set_recent_connections_text},
    {35, &MainWindow::set_restore_text},
    {36, &MainWindow::set_screen_layout_text},
    {37, &MainWindow::set_compact_text},
    {38, &MainWindow::set_stop_text},
    {39, &MainWindow::set_share_text},
    {40, &MainWindow::set_remove_text},
    {41, &MainWindow::set_input_devices_text},
    {42, &MainWindow::set_no_input_devices_text},
    {43, &MainWindow::set_online_text},
    {44, &MainWindow::set_offline_text},
    {45, &MainWindow::set_shared_text},
    {46, &MainWindow::set_not_shared_text},
    {47, &MainWindow::set_input_sharing_setting_text},
    {48, &MainWindow::set_current_state_text},
    {49, &MainWindow::set_start_sharing_text},
    {51, &MainWindow::set_stop_sharing_text},
    {52, &MainWindow::set_no_machines_text},
    {53, &MainWindow::set_keyboards_text},
    {54, &MainWindow::set_mice_text},
    {55, &MainWindow::set_about_text},
    {56, &MainWindow::set_website_text},
    {57, &MainWindow::set_tagline_text},
    {58, &MainWindow::set_contact_label_text},
    {59, &MainWindow::set_email_label_text},
    {60, &MainWindow::set_credit_text},
    {61, &MainWindow::set_ok_text},
    {62, &MainWindow::set_accessibility_text},
    {63, &MainWindow::set_input_monitoring_text},
    {64, &MainWindow::set_repair_permissions_text},
    {65, &MainWindow::set_firewall_settings_text},
    {66, &MainWindow::set_close_dialog_title_text},
    {67, &MainWindow::set_close_dialog_message_text},
};

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void apply_language_texts(MainWindow& w, config::UiLanguage language) {
    const auto session = screen_session_texts(language);
    w.set_share_screen_text(qs(session.share));
    w.set_stop_screen_session_text(qs(session.stop));
    w.set_open_remote_screen_text(qs(session.open));

    const UiTexts& t = ui_texts_for_language(language);
    w.set_font_family(qs(ui_font_family(language)));
    w.set_window_title(qs(t[text_id::kTitle]));
    for (const auto& p : kTextProperties) {
        if (p.id > 13) break;
        (w.*p.set)(qs(t[p.id]));
    }
    fit_status_badge_width(w);
    w.set_dpi_text(qs(t[text_id::kDpi]));
    for (const auto& p : kTextProperties) {
        if (p.id > 13) (w.*p.set)(qs(t[p.id]));
    }
    w.set_contact_email_text(qs(kContactEmail));
    w.set_credit_link_text(qs(kToolkitAddress));
    w.set_sharing_button_text(qs(t[w.sharing_enabled() ? text_id::kStopSharing : text_id::kShareInput]));
    fit_button_widths(w);
}

void select_language(std::string_view display_name, MainWindow* window, GuiState& state, const LanguageHooks& hooks) {
    const auto language = language_for_display_name(display_name);
    if (window) {
        apply_language_texts(*window, language);
        window->set_language_index(menu_index_for_language(language));
    }
    const bool notice_shown =
        window && (window->update_webview_shown() || window->update_notice_inline() || window->update_page_visible());
    state.with([&](GuiStateFields& f) {
        f.config.language = language;
        f.render_signature.reset();
        if (hooks.localize_tray) hooks.localize_tray(language, f.window_hidden);
        if (notice_shown && f.update_notice && hooks.rerender_update_notice) {
            hooks.rerender_update_notice(*f.update_notice, language);
        }
        if (auto st = config::write_app_config(f.config); !st) {
            logging::warn(kLogTarget, "[gui:glent] failed to save language setting: {}", st.error().text);
        }
    });
}

}  // namespace korvane::glent_app
