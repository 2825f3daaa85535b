#pragma once
// The logon task that starts the core when the user logs on: its definition, the file it is
// registered from, and the schtasks commands around it.
#include <filesystem>
#include <string>
#include <string_view>

#include "process/process.hpp"
#include "util/error.hpp"

namespace korvane::install {

inline constexpr std::string_view kCoreTaskName = "KorvaneCore";

// The task definition; "{}" stands where the XML-escaped path of the core executable goes, the only
// value inserted into it.
extern const std::string_view CORE_TASK_DEFINITION;

// Replaces "&", "<", ">", the double quote and the apostrophe by their entities ("&" first).
std::string xml_escape(std::string_view text);

// CORE_TASK_DEFINITION around the escaped display path of the core executable.
std::string core_task_definition(const std::filesystem::path& core_executable);

// Writes the definition to "korvane-core-task-{pid}-{millis}.xml" in the per-user temporary folder.
// The file is created new (never opened when something is already there, link or file) and readable
// by this user only, so nobody else can slip another definition under the name.
Result<std::filesystem::path> write_task_definition(std::string_view xml);

// Success when the command starts and exits with code 0. Errors: context + ": " + the start error, or
// context + " failed: status=..., stdout=..., stderr=..." (outputs decoded leniently and trimmed).
Status run_checked_command(const process::Command& command, std::string_view context);

// True when `schtasks /Query /TN KorvaneCore` ran and exited with code 0.
bool core_task_exists();

}  // namespace korvane::install
