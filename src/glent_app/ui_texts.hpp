#pragma once
// The interface's language-dependent texts.
#include <string_view>

#include "config/ui_language.hpp"

namespace korvane::glent_app {

// The window's font family for a language: the Windows family that the texts were drawn for.
std::string_view ui_font_family(config::UiLanguage language);

}  // namespace korvane::glent_app
