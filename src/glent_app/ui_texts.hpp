#pragma once
// The interface's language-dependent texts: one table of 70 texts per language by text id, the
// languages' display names and menu order, their font families, and the few texts outside the table.
#include <array>
#include <cstddef>
#include <string_view>

#include "config/ui_language.hpp"

namespace korvane::glent_app {

inline constexpr std::size_t kTextCount = 70;
inline constexpr std::size_t kLanguageCount = 6;

// The 70 texts of one language, by text id.
struct UiTexts {
    std::array<std::string_view, kTextCount> text;
    std::string_view operator[](std::size_t id) const { return text[id]; }
};

// Text ids that other code names.
namespace text_id {
inline constexpr std::size_t kTitle = 0;
inline constexpr std::size_t kRunning = 13;
inline constexpr std::size_t kDpi = 14;
inline constexpr std::size_t kStopped = 46;
inline constexpr std::size_t kShareInput = 50;
inline constexpr std::size_t kStopSharing = 51;
inline constexpr std::size_t kCoreNotRunning = 68;
inline constexpr std::size_t kCoreStatusStale = 69;
}  // namespace text_id

const UiTexts& ui_texts_for_language(config::UiLanguage language);

// "English", "简体中文", "日本語", "繁體中文", "Français", "Deutsch".
std::string_view language_display_name(config::UiLanguage language);

// The Language menu lists the languages in this order (Traditional Chinese before Japanese).
inline constexpr std::array<config::UiLanguage, kLanguageCount> kLanguageMenuOrder = {
    config::UiLanguage::English,  config::UiLanguage::SimplifiedChinese, config::UiLanguage::TraditionalChinese,
    config::UiLanguage::Japanese, config::UiLanguage::French,            config::UiLanguage::German,
};

// A menu index's language: above the last index English, a negative one as index 0.
config::UiLanguage language_for_menu_index(int index);
// The menu index of a language (0 when it is not in the menu).
int menu_index_for_language(config::UiLanguage language);
// The first language in menu order whose display name is exactly `name`; English when none is.
config::UiLanguage language_for_display_name(std::string_view name);

// The window's font family for a language: the Windows family that the texts were drawn for.
std::string_view ui_font_family(config::UiLanguage language);

// The screen-session menu entries' titles.
struct ScreenSessionTexts {
    std::string_view share;
    std::string_view stop;
    std::string_view open;
};
ScreenSessionTexts screen_session_texts(config::UiLanguage language);

// Shown in the About window in every language.
inline constexpr std::string_view kContactEmail = "support@korvane.example";
inline constexpr std::string_view kToolkitAddress = "https://www.qt.io/";

}  // namespace korvane::glent_app
