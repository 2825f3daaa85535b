#pragma once
// Switching the interface language: every language-dependent text of the main window at once, and the
// Language menu's handler, which also stores the choice.
#include <functional>
#include <string_view>

#include "config/ui_language.hpp"
#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"

namespace korvane::glent_app {

// Writes the language's texts into the window: the screen-session titles, font family and title, the
// table's texts (the status pill refitted after id 13), the About window's two constants, the sharing
// button's text for the sharing state, then every fitted width.
void apply_language_texts(MainWindow& window, config::UiLanguage language);

struct LanguageHooks {
    // Relabels the tray menu for the language and whether the window is hidden.
    std::function<void(config::UiLanguage, bool window_hidden)> localize_tray;
    // Renders a shown update notice's release notes again in the new language; runs under the GUI
    // state's lock.
    std::function<void(const updater::UpdateNotice&, config::UiLanguage)> rerender_update_notice;
};

// The Language menu's choice, by display name (English when none matches): the window's texts and
// menu index, then, under the GUI state's lock, the configured language, a full re-render of the next
// status, the tray labels, a shown update notice, and the stored configuration.
void select_language(std::string_view display_name, MainWindow* window, GuiState& state, const LanguageHooks& hooks);

}  // namespace korvane::glent_app
