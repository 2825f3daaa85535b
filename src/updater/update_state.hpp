#pragma once
// update_state.bin: when a manifest was last fetched and read, and the version whose notice the user
// closed. The update check and the notice page both read and write it whole.
#include <filesystem>
#include <optional>
#include <string>

#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::updater {

struct UpdateState {
    u128 last_check_ms = 0;  // ms since the Unix epoch; 0 = never
    std::optional<std::string> dismissed_version;
    friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

template <class Ar>
void record_fields(Ar& ar, UpdateState& s) {
    ar(s.last_check_ms, s.dismissed_version);
}

// A missing, unreadable or undecodable file reads as the default state.
UpdateState load_update_state(const std::filesystem::path& path);
// Creates the folder when needed and replaces the file through a temporary one, so that the notice
// page and a check that save at the same moment leave one whole file, never a mixture.
Status save_update_state(const std::filesystem::path& path, const UpdateState& state);

// The same on the data folder's update_state.bin.
UpdateState load_update_state();
Status save_update_state(const UpdateState& state);

// Stores `version` (as given, not trimmed) as the dismissed one; every failure is ignored.
void remember_dismissed_version(const std::filesystem::path& path, const std::string& version);

}  // namespace korvane::updater
