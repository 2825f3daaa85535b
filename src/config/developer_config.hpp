#pragma once
// developer_config.txt: key = value lines whose one key, `log_network_payload_details`, turns on the
// logging of network message payloads. Looked for in the data folder, next to the executable, then in
// the current directory.
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvane::config {

// The candidate files in search order, with a candidate equal to the one before it (by path
// components) left out. `executable_dir` and `current_dir` are none when they cannot be found.
std::vector<std::filesystem::path> developer_config_candidates(const std::filesystem::path& data_folder_file,
                                                               const std::optional<std::filesystem::path>& executable_dir,
                                                               const std::optional<std::filesystem::path>& current_dir);

// The candidates of this process: data folder, the folder of /proc/self/exe, the current directory.
std::vector<std::filesystem::path> developer_config_candidates();

// The value one file gives the flag: the first line with the key decides; none when the file has no
// such line, or when that line holds a value other than 1/true/yes/on/0/false/no/off (the file is
// then abandoned and the next candidate is read).
std::optional<bool> parse_developer_config(std::string_view text);

// Searches the candidates in order; false when none gives a value. Logs a warning naming the file when
// the result is true.
bool developer_config_load(std::span<const std::filesystem::path> candidates);
bool developer_config_load();

// The developer flag, read on the first call in the process and kept; a change to the file takes
// effect at the next start.
bool developer_network_payload_details();

}  // namespace korvane::config
