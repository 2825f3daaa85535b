#pragma once
// The GUI's end of the core's command and status files, for tests: commands written exactly as the
// GUI writes them, raw files for damaged cases, and the status as the GUI reads it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core_ipc/core_command.hpp"
#include "core_ipc/core_status.hpp"

namespace korvane::test {

// send_core_command; fails the test when the file cannot be written.
std::filesystem::path write_command(const core_ipc::CoreCommand& command);

// A file of the commands folder with the given name and bytes (created with its folder).
std::filesystem::path put_command_file(const std::string& name, const std::vector<std::uint8_t>& bytes);

// The names in the commands folder, sorted; empty when it does not exist.
std::vector<std::string> command_folder_names();

// read_core_status.
std::optional<core_ipc::CoreStatus> read_status();

// For tests of real processes only: polls the status file every 20 ms until `accept` holds or the
// time runs out; the last status read (which may not satisfy `accept`) or none.
std::optional<core_ipc::CoreStatus> wait_for_status(const std::function<bool(const core_ipc::CoreStatus&)>& accept,
                                                    std::chrono::milliseconds limit);

}  // namespace korvane::test
