#include "config/ui_language.hpp"

#include <cstdlib>

#include "util/text.hpp"

namespace korvane::config {

std::string_view ui_language_name(UiLanguage language) {
    switch (language) {
        case UiLanguage::English: return "English";
        case UiLanguage::SimplifiedChinese: return "SimplifiedChinese";
        case UiLanguage::Japanese: return "Japanese";
        case UiLanguage::TraditionalChinese: return "TraditionalChinese";
        case UiLanguage::French: return "French";
        case UiLanguage::German: return "German";
    }
    return "Unknown";
}

UiLanguage ui_language_for_preferred(std::span<const std::string> preferred) {
    std::string tag = preferred.empty() ? std::string() : ascii_lower(preferred.front());
    std::string_view t = tag;
    if (t.starts_with("zh")) {
        for (std::string_view mark : {"hant", "tw", "hk", "mo"}) {
            if (t.find(mark) != std::string_view::npos) return UiLanguage::TraditionalChinese;
        }
        return UiLanguage::SimplifiedChinese;
    }
    if (t.starts_with("ja")) return UiLanguage::Japanese;
    if (t.starts_with("fr")) return UiLanguage::French;
    if (t.starts_with("de")) return UiLanguage::German;
    return UiLanguage::English;
}

namespace {

// "zh_TW.UTF-8@variant" -> "zh-TW".
std::string language_name_of_locale(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::string out(locale);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

void add_locale(std::vector<std::string>& out, std::string_view locale) {
    std::string name = language_name_of_locale(locale);
    if (!name.empty()) out.push_back(std::move(name));
}

}  // namespace

std::vector<std::string> preferred_ui_languages() {
    std::vector<std::string> out;
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest = list;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            add_locale(out, rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name)) add_locale(out, value);
    }
    return out;
}

UiLanguage detect_ui_language() { return ui_language_for_preferred(preferred_ui_languages()); }

}  // namespace korvane::config
