#pragma once
// The interface language, stored as its variant index.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/codec.hpp"

namespace korvane::config {

enum class UiLanguage : std::uint32_t {
    English = 0,
    SimplifiedChinese = 1,
    Japanese = 2,
    TraditionalChinese = 3,
    French = 4,
    German = 5,
};

// The variant name, as diagnostic text prints it ("TraditionalChinese").
std::string_view ui_language_name(UiLanguage language);

// The language of a new configuration from the user's preferred UI languages, most preferred first
// ("zh-HK", "ja-JP"): only the first one counts, lower-cased; "zh" with "hant", "tw", "hk" or "mo" in it
// is TraditionalChinese, other "zh" SimplifiedChinese, then "ja", "fr", "de"; anything else, or no
// language at all, is English.
UiLanguage ui_language_for_preferred(std::span<const std::string> preferred);

// The user's preferred UI languages on this system, as language names: the entries of LANGUAGE (a
// colon-separated list), then LC_ALL, LC_MESSAGES and LANG, each without its ".codeset" and "@modifier"
// and with "_" written as "-" ("zh_TW.UTF-8" gives "zh-TW"). Unset and empty values are left out.
std::vector<std::string> preferred_ui_languages();

// ui_language_for_preferred(preferred_ui_languages()).
UiLanguage detect_ui_language();

}  // namespace korvane::config

template <>
inline constexpr std::uint32_t korvane::record::enum_count<korvane::config::UiLanguage> = 6;
