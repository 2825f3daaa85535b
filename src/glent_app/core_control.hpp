#pragma once
// Keeping the core program running next to the GUI: whether the running core can be kept, must be
// restarted or must be started, and the removal of cores that run from another folder. Every system
// fact goes through a CoreSystem so that tests drive the decisions with a fake mutex, process list,
// status and clock, and so that no test can start a real core by accident.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core_ipc/core_status.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

inline constexpr std::string_view kLogTarget = "korvane::glent_app";

enum class CoreStartOutcome { AlreadyRunning, InstalledTaskStarted, Spawned };
std::string_view outcome_name(CoreStartOutcome outcome);

struct CoreProcess {
    std::uint32_t pid = 0;
    std::filesystem::path image_path;
    friend bool operator==(const CoreProcess&, const CoreProcess&) = default;
};

struct CoreSystem {
    std::function<Result<std::filesystem::path>()> current_exe;
    std::function<bool(const std::filesystem::path&)> file_exists;
    std::function<bool()> core_alive;
    std::function<std::vector<CoreProcess>()> find_core_processes;
    std::function<std::optional<core_ipc::CoreStatus>()> read_status;
    std::function<std::uint64_t()> unix_ms;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<Status()> send_shutdown;
    std::function<bool(std::uint32_t pid)> kill_process_tree;
    std::function<Result<bool>()> run_core_task;
    // Deletes the command files and the status file that a dead core left.
    std::function<void()> clear_leftovers;
    // Starts the core program at that path, detached; the one place where a core is spawned.
    std::function<Status(const std::filesystem::path&)> start_core;
};

// The real system: the named mutex, /proc (through the process-list seam), the status file, the
// stand-in tools on PATH and a detached child process.
CoreSystem real_core_system();

// A start that refuses, for tests outside a network namespace of their own.
Status refuse_core_start(const std::filesystem::path& core);

// True for the core program's executable file name, ASCII letters compared without regard to case.
bool is_core_file_name(std::string_view name);

// The core executable beside the GUI's own executable.
std::filesystem::path core_path_beside(const std::filesystem::path& gui_exe);

// Two paths name one file when their canonical forms are equal; a path that cannot be made canonical
// is compared as it is.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// A status counts as fresh while its age is at most `limit`; a time stamp in the future is age 0.
bool status_fresh(const core_ipc::CoreStatus& status, std::uint64_t now_ms, std::uint64_t limit_ms);

inline constexpr std::uint64_t kCoreHealthFreshMs = 5000;

bool core_status_fresh(const CoreSystem& sys);
bool core_running_at(const CoreSystem& sys, const std::filesystem::path& core);
void stop_stale_core(const CoreSystem& sys, const std::filesystem::path& core);
Result<CoreStartOutcome> ensure_core_running(const CoreSystem& sys);

// The real facts behind real_core_system.
bool core_alive();
// The processes named like the core program, of this user and session, in list order.
std::vector<CoreProcess> find_core_processes();
bool kill_process_tree(std::uint32_t pid);
// True when the logon task exists and was started, false when there is none.
Result<bool> run_core_task();
void clear_core_leftovers();

}  // namespace korvane::glent_app
