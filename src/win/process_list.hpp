#pragma once
// Seam: the running processes (CreateToolhelp32Snapshot with Process32FirstW/NextW, OpenProcess with
// PROCESS_QUERY_LIMITED_INFORMATION and QueryFullProcessImageNameW, ProcessIdToSessionId with the
// process token's user). On this machine the simulation reads /proc.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::win {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string exe_file;  // the executable's file name, as the snapshot entry gives it
};

// Every process the system lists, in its order; none when no snapshot can be taken.
std::optional<std::vector<ProcessEntry>> snapshot_processes();

// The full path of the process's executable image; none when the process cannot be opened or asked.
std::optional<std::filesystem::path> process_image_path(std::uint32_t pid);

// True when the process runs for this user in this logon session. The simulated session of a process
// is its data folder, as its environment names it: every simulated machine on this host shares the uid.
bool process_in_own_session(std::uint32_t pid);

}  // namespace korvane::win
