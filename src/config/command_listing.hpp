#pragma once
// Walking the folder of command files.
#include <filesystem>
#include <optional>

namespace korvane::config {

// The next entry of a listing of the commands folder whose extension is exactly "cmd" (so neither the
// writer's "tmp-..." files nor "x.CMD"), skipping entries whose metadata cannot be read; none at the end
// of the listing, or when the listing itself fails. The caller sorts what it collects.
std::optional<std::filesystem::path> next_command_file(std::filesystem::directory_iterator& listing);

}  // namespace korvane::config
