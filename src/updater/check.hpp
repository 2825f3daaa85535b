#pragma once
// One update check: the weekly limit, the fetch, the manifest, the version and dismissal rules, and
// the notice to show.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "config/ui_language.hpp"
#include "updater/manifest.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::updater {

inline constexpr u128 kAutomaticCheckIntervalMs = 604'800'000;  // 7 days

struct UpdateNotice {
    std::string version;  // trimmed ver, or "unknown"
    std::string text;     // the notes for the UI language
    std::string url;      // as the manifest gives it
    std::optional<std::uint32_t> height;  // none for a required update
    std::optional<LanguageMap> text_map;  // for picking again after a language change
    bool force = false;
    bool use_browser = false;
    friend bool operator==(const UpdateNotice&, const UpdateNotice&) = default;
};

struct CheckSkipped {};
struct CheckUpToDate {};
struct CheckFailed {
    std::string error;
};
using CheckOutcome = std::variant<CheckSkipped, CheckUpToDate, UpdateNotice, CheckFailed>;

struct CheckDeps {
    std::function<Result<std::string>()> fetch_body;
    std::function<u128()> now_ms;
    std::filesystem::path state_path;
};

// Blocks for the whole fetch. An automatic check within 7 days of the last successful one is skipped;
// only a fetched and readable manifest advances that time.
CheckOutcome check_update(bool manual, config::UiLanguage language, const CheckDeps& deps);

// The notes of a shown notice for another language: picked from its map, else its own text when the
// map has nothing (or only blanks) for it.
std::string notice_text_for_language(const UpdateNotice& notice, config::UiLanguage language);

}  // namespace korvane::updater
