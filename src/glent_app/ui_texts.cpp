#include "glent_app/ui_texts.hpp"

namespace korvane::glent_app {

using config::UiLanguage;

std::string_view ui_font_family(UiLanguage language) {
    switch (language) {
        case UiLanguage::SimplifiedChinese:
        case UiLanguage::TraditionalChinese: return "Microsoft YaHei UI";
        case UiLanguage::Japanese: return "Yu Gothic UI";
        case UiLanguage::English:
        case UiLanguage::French:
        case UiLanguage::German: break;
    }
    return "Segoe UI";
}

}  // namespace korvane::glent_app
