#include "updater/manifest.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <set>
#include <span>

#include <fmt/format.h>

#include "util/text.hpp"

namespace korvane::updater {

namespace {

constexpr std::string_view kLocalizedMismatch = "data did not match any variant of untagged enum LocalizedText";

enum class Key { Ver, Text, Url, Height, Force, UseBrowser, Other };

Key key_of(std::string_view k) {
    if (k == "ver") return Key::Ver;
    if (k == "text") return Key::Text;
    if (k == "url") return Key::Url;
    if (k == "height") return Key::Height;
    if (k == "force") return Key::Force;
    if (k == "use_browser") return Key::UseBrowser;
    return Key::Other;
}

// A streaming reader, so that a repeated key is seen (a DOM keeps only one of the two) and a
// manifest of unexpected shape is refused at its first wrong value.
class ManifestReader {
public:
    using json = nlohmann::json;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    UpdateManifest manifest;
    std::string error;

    bool null() {
        if (skipping()) return true;
        if (in_text_map()) return fail(kLocalizedMismatch);
        if (!at_top()) return wrong_top("null");
        switch (key_) {
            case Key::Ver: manifest.ver.reset(); return true;
            case Key::Text: manifest.text.reset(); return true;
            case Key::Url: manifest.url.reset(); return true;
            case Key::Height: manifest.height.reset(); return true;
            case Key::Force:
            case Key::UseBrowser: return fail(fmt::format("invalid type: null, expected a boolean for `{}`", key_name_));
            case Key::Other: return true;
        }
        return true;
    }

    bool boolean(bool v) {
        if (skipping()) return true;
        if (in_text_map()) return fail(kLocalizedMismatch);
        if (!at_top()) return wrong_top("boolean");
        switch (key_) {
            case Key::Force: manifest.force = v; return true;
            case Key::UseBrowser: manifest.use_browser = v; return true;
            case Key::Other: return true;
            default: return wrong_type(fmt::format("boolean `{}`", v));
        }
    }

    bool number_integer(number_integer_t v) {
        if (v >= 0) return number_unsigned(static_cast<number_unsigned_t>(v));
        return number(fmt::format("integer `{}`", v), std::nullopt);
    }
    bool number_unsigned(number_unsigned_t v) { return number(fmt::format("integer `{}`", v), v); }
    bool number_float(number_float_t, const string_t& s) {
        return number(fmt::format("floating point `{}`", s), std::nullopt);
    }

    bool string(string_t& v) {
        if (skipping()) return true;
        if (in_text_map()) {
            manifest_text_map()[text_key_] = std::move(v);
            return true;
        }
        if (!at_top()) return wrong_top("string");
        switch (key_) {
            case Key::Ver: manifest.ver = std::move(v); return true;
            case Key::Url: manifest.url = std::move(v); return true;
            case Key::Text: manifest.text = std::move(v); return true;
            case Key::Other: return true;
            default: return wrong_type(fmt::format("string \"{}\"", v));
        }
    }

    bool binary(binary_t&) { return fail("unexpected binary value"); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        if (skipping()) return true;
        if (in_text_map()) {
            text_key_ = std::move(k);
            return true;
        }
        key_ = key_of(k);
        key_name_ = k;
        if (key_ != Key::Other && !seen_.insert(k).second) return fail(fmt::format("duplicate field `{}`", k));
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 1, column 2: ...";
        // the bracketed id means nothing to a reader of the log.
        std::string_view what = e.what();
        if (auto at = what.find("] "); at != std::string_view::npos) what.remove_prefix(at + 2);
        return fail(what);
    }

private:
    // depth_: 0 outside everything, 1 inside the top-level object. skip_from_: the depth at which an
    // ignored value began (0: not skipping).
    int depth_ = 0;
    int skip_from_ = 0;
    bool text_map_ = false;
    Key key_ = Key::Other;
    std::string key_name_;
    std::string text_key_;
    std::set<std::string> seen_;

    bool skipping() const { return skip_from_ != 0; }
    bool at_top() const { return depth_ == 1; }
    bool in_text_map() const { return text_map_ && depth_ == 2; }
    LanguageMap& manifest_text_map() { return std::get<LanguageMap>(*manifest.text); }

    bool fail(std::string_view text) {
        if (error.empty()) error = text;
        return false;
    }
    bool wrong_top(std::string_view what) {
        return fail(fmt::format("invalid type: {}, expected struct UpdateManifest", what));
    }
    bool wrong_type(const std::string& what) {
        switch (key_) {
            case Key::Text: return fail(kLocalizedMismatch);
            case Key::Height: return fail(fmt::format("invalid type: {}, expected u32 for `height`", what));
            case Key::Force:
            case Key::UseBrowser: return fail(fmt::format("invalid type: {}, expected a boolean for `{}`", what, key_name_));
            default: return fail(fmt::format("invalid type: {}, expected a string for `{}`", what, key_name_));
        }
    }

    bool number(const std::string& what, std::optional<number_unsigned_t> unsigned_value) {
        if (skipping()) return true;
        if (in_text_map()) return fail(kLocalizedMismatch);
        if (!at_top()) return wrong_top(what);
        if (key_ == Key::Other) return true;
        if (key_ != Key::Height) return wrong_type(what);
        if (!unsigned_value) return wrong_type(what);
        if (*unsigned_value > std::numeric_limits<std::uint32_t>::max()) {
            return fail(fmt::format("invalid value: {}, expected u32 for `height`", what));
        }
        manifest.height = static_cast<std::uint32_t>(*unsigned_value);
        return true;
    }

    bool open(bool object) {
        ++depth_;
        if (skipping()) return true;
        if (depth_ == 1) return object ? true : wrong_top("sequence");
        // An object or array as one language's notes.
        if (text_map_) return fail(kLocalizedMismatch);
        // depth_ == 2: the value of a top-level key.
        if (key_ == Key::Other) {
            skip_from_ = depth_;
            return true;
        }
        if (key_ == Key::Text && object) {
            manifest.text = LanguageMap{};
            text_map_ = true;
            return true;
        }
        return wrong_type(object ? "map" : "sequence");
    }

    bool close() {
        if (skip_from_ == depth_) skip_from_ = 0;
        if (depth_ == 2) text_map_ = false;
        --depth_;
        return true;
    }
};

std::string normalize_key(std::string_view key) {
    std::string out = ascii_lower(trim(key));
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

std::span<const std::string_view> language_keys(config::UiLanguage language) {
    static constexpr std::array<std::string_view, 2> en{"en", "en-us"};
    static constexpr std::array<std::string_view, 3> zh_cn{"zh-cn", "zh-hans", "zh"};
    static constexpr std::array<std::string_view, 2> ja{"ja", "ja-jp"};
    static constexpr std::array<std::string_view, 4> zh_tw{"zh-tw", "zh-hant", "zh-hk", "zh-mo"};
    static constexpr std::array<std::string_view, 2> fr{"fr", "fr-fr"};
    static constexpr std::array<std::string_view, 2> de{"de", "de-de"};
    switch (language) {
        case config::UiLanguage::English: return en;
        case config::UiLanguage::SimplifiedChinese: return zh_cn;
        case config::UiLanguage::Japanese: return ja;
        case config::UiLanguage::TraditionalChinese: return zh_tw;
        case config::UiLanguage::French: return fr;
        case config::UiLanguage::German: return de;
    }
    return en;
}

}  // namespace

Result<UpdateManifest> parse_manifest(std::string_view body) {
    ManifestReader reader;
    const bool ok = nlohmann::json::sax_parse(body, &reader, nlohmann::json::input_format_t::json, true);
    if (!ok || !reader.error.empty()) {
        return fail(reader.error.empty() ? std::string("invalid JSON") : reader.error);
    }
    return std::move(reader.manifest);
}

std::string_view default_update_text(config::UiLanguage language) {
    switch (language) {
        case config::UiLanguage::English: return "A new version is available";
        case config::UiLanguage::SimplifiedChinese: return "发现新版本";
        case config::UiLanguage::Japanese: return "新しいバージョンがあります";
        case config::UiLanguage::TraditionalChinese: return "發現新版本";
        case config::UiLanguage::French: return "Nouvelle version disponible";
        case config::UiLanguage::German: return "Neue Version verfügbar";
    }
    return "A new version is available";
}

std::string pick_localized_text(const LanguageMap& map, config::UiLanguage language) {
    if (map.empty()) return {};
    std::vector<std::pair<std::string, const std::string*>> normalized;
    normalized.reserve(map.size());
    for (const auto& [k, v] : map) normalized.emplace_back(normalize_key(k), &v);
    auto find = [&](std::string_view key) -> const std::string* {
        for (const auto& [k, v] : normalized) {
            if (k == key) return v;
        }
        return nullptr;
    };
    for (auto key : language_keys(language)) {
        if (auto* v = find(key)) return *v;
    }
    for (std::string_view key : {std::string_view("en"), std::string_view("en-us")}) {
        if (auto* v = find(key)) return *v;
    }
    return map.begin()->second;
}

}  // namespace korvane::updater
