#pragma once
// Seam: ShellExecuteExW with a verb ("runas" asks for elevation), and the process handle it can hand
// back (WaitForSingleObject, GetExitCodeProcess, CloseHandle). On this machine the simulation starts
// the file directly through the process runner; a "runas" child is marked elevated for the
// simulated system's tools with KORVANE_SIM_ELEVATED=1, since there is no consent prompt here.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "util/error.hpp"

namespace korvane::win {

inline constexpr int SW_HIDE = 0;
inline constexpr std::string_view kSimElevatedVariable = "KORVANE_SIM_ELEVATED";

struct ShellExecuteRequest {
    std::string verb;
    std::filesystem::path file;
    std::string parameters;  // one command-line text, quoted as Windows splits it
    int show = SW_HIDE;
};

class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    virtual void wait() = 0;                             // without time-out
    virtual std::optional<std::uint32_t> exit_code() = 0;  // none when it cannot be read
};

// Launches with SEE_MASK_NOCLOSEPROCESS. The launched process's handle, or null when none came back;
// the system's error when the launch failed (a declined elevation prompt among them).
Result<std::unique_ptr<ProcessHandle>> shell_execute_ex(const ShellExecuteRequest& request);

}  // namespace korvane::win
