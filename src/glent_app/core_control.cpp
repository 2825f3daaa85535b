#include "glent_app/core_control.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "core_ipc/core_command.hpp"
#include "install/task.hpp"
#include "logging.hpp"
#include "process/process.hpp"
#include "util/text.hpp"
#include "win/named_mutex.hpp"
#include "win/process_list.hpp"
#include "win/single_instance/single_instance.hpp"
#include "win/wide_string.hpp"

namespace korvane::glent_app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCoreProgram = "korvane-core";
// Each wait for cores to go: 20 looks, 100 ms apart.
constexpr int kStopChecks = 20;
constexpr std::chrono::milliseconds kStopCheckInterval{100};

std::string core_file_name() {
    std::string name(kCoreProgram);
    if (!process::kExecutableExtension.empty()) name += "." + std::string(process::kExecutableExtension);
    return name;
}

bool any_at(const std::vector<CoreProcess>& processes, const fs::path& path) {
    return std::any_of(processes.begin(), processes.end(),
                       [&](const CoreProcess& p) { return same_path(p.image_path, path); });
}

void send_stale_shutdown(const CoreSystem& sys) {
    if (auto st = sys.send_shutdown(); !st) {
        logging::warn(kLogTarget, "[gui:glent] failed to send stale core shutdown request: {}", st.error().text);
    }
}

}  // namespace

std::string_view outcome_name(CoreStartOutcome outcome) {
    switch (outcome) {
        case CoreStartOutcome::AlreadyRunning: return "AlreadyRunning";
        case CoreStartOutcome::InstalledTaskStarted: return "InstalledTaskStarted";
        case CoreStartOutcome::Spawned: return "Spawned";
    }
    return "Unknown";
}

bool is_core_file_name(std::string_view name) {
    const std::string wanted = core_file_name();
    return name.size() == wanted.size() && ascii_lower(name) == wanted;
}

fs::path core_path_beside(const fs::path& gui_exe) { return gui_exe.parent_path() / core_file_name(); }

bool same_path(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    fs::path ca = fs::canonical(a, ec);
    if (ec) ca = a;
    fs::path cb = fs::canonical(b, ec);
    if (ec) cb = b;
    return ca == cb;
}

bool status_fresh(const core_ipc::CoreStatus& status, std::uint64_t now_ms, std::uint64_t limit_ms) {
    u128 now = now_ms;
    u128 age = now > status.updated_at_ms ? now - status.updated_at_ms : 0;
    return age <= limit_ms;
}

bool core_status_fresh(const CoreSystem& sys) {
    auto status = sys.read_status();
    return status && status_fresh(*status, sys.unix_ms(), kCoreHealthFreshMs);
}

bool core_running_at(const CoreSystem& sys, const fs::path& core) { return any_at(sys.find_core_processes(), core); }

void stop_stale_core(const CoreSystem& sys, const fs::path& core) {
    auto listed = sys.find_core_processes();
    const bool own_running = any_at(listed, core);
    std::vector<CoreProcess> stale;
    for (auto& p : listed) {
        if (!same_path(p.image_path, core)) stale.push_back(p);
    }
    if (stale.empty()) return;

    if (!own_running) {
        // Only the foreign core can be reading the command folder now, so a Shutdown reaches it alone.
        logging::warn(kLogTarget, "[gui:glent] asking stale korvane-core to exit before force stop: count={}",
                      stale.size());
        send_stale_shutdown(sys);
        for (int i = 0; i < kStopChecks; ++i) {
            sys.sleep(kStopCheckInterval);
            auto now = sys.find_core_processes();
            std::erase_if(stale, [&](const CoreProcess& p) { return !any_at(now, p.image_path); });
            if (stale.empty()) return;
        }
    }
    for (auto& p : stale) {
        logging::warn(kLogTarget, "[gui:glent] stopping stale korvane-core pid={} path={}", p.pid, p.image_path.string());
        if (!sys.kill_process_tree(p.pid)) {
            logging::warn(kLogTarget, "[gui:glent] failed to force-stop stale korvane-core pid={} path={}", p.pid,
                          p.image_path.string());
        }
    }
    for (int i = 0; i < kStopChecks; ++i) {
        auto now = sys.find_core_processes();
        bool left = std::any_of(stale.begin(), stale.end(), [&](const CoreProcess& p) { return any_at(now, p.image_path); });
        if (!left) return;
        sys.sleep(kStopCheckInterval);
    }
}

namespace {

// The own core holds the mutex but is not healthy: ask it to stop, then end it by force.
void stop_own_core(const CoreSystem& sys, const fs::path& core) {
    std::vector<CoreProcess> own;
    for (auto& p : sys.find_core_processes()) {
        if (same_path(p.image_path, core)) own.push_back(p);
    }
    if (own.empty()) return;
    send_stale_shutdown(sys);
    for (int i = 0; i < kStopChecks; ++i) {
        sys.sleep(kStopCheckInterval);
        if (!core_running_at(sys, core)) return;
    }
    for (auto& p : own) {
        logging::warn(kLogTarget, "[gui:glent] force-stopping stale korvane-core pid={} path={}", p.pid,
                      p.image_path.string());
        if (!sys.kill_process_tree(p.pid)) {
            logging::warn(kLogTarget, "[gui:glent] failed to force-stop stale korvane-core pid={} path={}", p.pid,
                          p.image_path.string());
        }
    }
    for (int i = 0; i < kStopChecks; ++i) {
        sys.sleep(kStopCheckInterval);
        if (!core_running_at(sys, core)) return;
    }
}

Result<CoreStartOutcome> spawn_core(const CoreSystem& sys, const fs::path& core) {
    if (auto st = sys.start_core(core); !st) return fail(fmt::format("failed to start Korvane core: {}", st.error().text));
    return CoreStartOutcome::Spawned;
}

}  // namespace

Result<CoreStartOutcome> ensure_core_running(const CoreSystem& sys) {
    auto exe = sys.current_exe();
    if (!exe) return fail(fmt::format("cannot locate Korvane GUI executable: {}", exe.error().text));
    if (!exe->has_parent_path()) return fail(fmt::format("cannot locate parent directory for {}", exe->string()));
    const fs::path core = core_path_beside(*exe);
    if (!sys.file_exists(core)) return fail(fmt::format("cannot locate Korvane core at {}", core.string()));

    stop_stale_core(sys, core);
    if (sys.core_alive()) {
        if (core_running_at(sys, core) && core_status_fresh(sys)) return CoreStartOutcome::AlreadyRunning;
        logging::warn(kLogTarget, "[gui:glent] existing korvane-core is stale or unhealthy; requesting restart");
        stop_own_core(sys, core);
        if (sys.core_alive()) return fail("existing Korvane core is not responding and could not be stopped");
    }
    sys.clear_leftovers();

    auto task = sys.run_core_task();
    if (!task) {
        logging::warn(kLogTarget, "Failed to start installed Korvane core task; falling back to direct spawn: {}",
                      task.error().text);
        return spawn_core(sys, core);
    }
    if (*task) {
        stop_stale_core(sys, core);
        if (core_running_at(sys, core)) return CoreStartOutcome::InstalledTaskStarted;
        logging::warn(kLogTarget, "Installed Korvane core task started, but it did not match {}; falling back to direct spawn",
                      core.string());
    }
    return spawn_core(sys, core);
}

bool core_alive() {
    auto name = single_instance::single_instance_mutex_name("core");
    return win::open_mutex(win::to_utf16(name)).has_value();
}

std::vector<CoreProcess> find_core_processes() {
    auto snapshot = win::snapshot_processes();
    if (!snapshot) return {};
    std::vector<CoreProcess> out;
    for (const auto& entry : *snapshot) {
        if (!is_core_file_name(entry.exe_file)) continue;
        if (!win::process_in_own_session(entry.pid)) continue;
        auto image = win::process_image_path(entry.pid);
        if (!image || image->empty()) continue;
        out.push_back({entry.pid, std::move(*image)});
    }
    return out;
}

bool kill_process_tree(std::uint32_t pid) {
    auto kill = process::hidden_command("taskkill");
    kill.args = {"/PID", std::to_string(pid), "/T", "/F"};
    auto out = process::run(kill);
    return out && out->status.success();
}

Result<bool> run_core_task() {
    if (!install::core_task_exists()) return false;
    auto run = process::hidden_command("schtasks");
    run.args = {"/Run", "/TN", std::string(install::kCoreTaskName)};
    if (auto st = install::run_checked_command(run, "start Windows logon task"); !st) return fail(st.error());
    return true;
}

void clear_core_leftovers() {
    std::error_code ec;
    for (fs::directory_iterator it(config::ipc_commands_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".cmd") fs::remove(it->path(), ec);
    }
    fs::remove(config::core_state_path(), ec);
}

Status refuse_core_start(const fs::path& core) {
    return fail("starting " + core.string() + " is not allowed here: this process runs outside a network namespace of its own");
}

CoreSystem real_core_system() {
    CoreSystem s;
    s.current_exe = [] { return process::current_exe_path(); };
    s.file_exists = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(p, ec);
    };
    s.core_alive = [] { return core_alive(); };
    s.find_core_processes = [] { return find_core_processes(); };
    s.read_status = [] { return core_ipc::read_core_status(); };
    s.unix_ms = [] { return unix_millis(); };
    s.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    s.send_shutdown = []() -> Status {
        if (auto p = core_ipc::send_core_command(core_ipc::Shutdown{}); !p) return fail(p.error());
        return {};
    };
    s.kill_process_tree = [](std::uint32_t pid) { return kill_process_tree(pid); };
    s.run_core_task = [] { return run_core_task(); };
    s.clear_leftovers = [] { clear_core_leftovers(); };
    s.start_core = [](const fs::path& core) {
        process::Command c;
        c.program = core.string();
        c.creation_flags = process::CREATE_NO_WINDOW;
        return process::spawn_detached(c);
    };
    return s;
}

}  // namespace korvane::glent_app
