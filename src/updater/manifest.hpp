#pragma once
// The update manifest (update.json) and the choice of its release notes' language.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/ui_language.hpp"
#include "util/error.hpp"

namespace korvane::updater {

// Language key (as the manifest writes it) -> notes.
using LanguageMap = std::map<std::string, std::string>;

// One text for every language, or one per language key.
using LocalizedText = std::variant<std::string, LanguageMap>;

struct UpdateManifest {
    std::optional<std::string> ver;
    std::optional<LocalizedText> text;
    std::optional<std::string> url;
    std::optional<std::uint32_t> height;
    bool force = false;
    bool use_browser = false;
};

// Reads a manifest. Besides malformed JSON, these are errors: a top level that is not an object, one
// of the six keys given twice, a value of the wrong type (null is allowed for ver, text, url and
// height only), a height outside 0..4294967295 or with a fraction, and a text that is neither a
// string nor an object of strings. Other keys are skipped whatever they hold.
Result<UpdateManifest> parse_manifest(std::string_view body);

// The text shown when a manifest has no notes.
std::string_view default_update_text(config::UiLanguage language);

// The notes for a language: its own keys in order, then "en" and "en-us", compared after trimming,
// "_" -> "-" and lower-casing on both sides; else some entry of the map; empty for an empty map.
std::string pick_localized_text(const LanguageMap& map, config::UiLanguage language);

}  // namespace korvane::updater
