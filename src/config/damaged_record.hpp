#pragma once
// Reading a stored record without losing it: a record file that exists but cannot be read, or whose
// bytes no known form decodes, is moved aside under a name of its own before anything can write a new
// record in its place, so that a passing fault (permissions, a disk error, a newer program's form)
// never costs the machine its identity or the user their settings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::config {

// The bytes of a record file; none when there is no file (or it is empty, which holds nothing to keep)
// and, after keep_damaged_record, when it exists but cannot be read.
std::optional<std::vector<std::uint8_t>> read_record_file(const std::filesystem::path& path);

// Moves the file at `path` to "<name>.damaged-<millis>" beside it, never over an existing file, and
// warns with the reason; returns the name it got, or none when it could not be moved (also warned).
std::optional<std::filesystem::path> keep_damaged_record(const std::filesystem::path& path, std::string_view reason);

}  // namespace korvane::config
