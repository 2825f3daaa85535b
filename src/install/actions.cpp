#include "install/actions.hpp"

#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "core_ipc/core_command.hpp"
#include "elevation/elevation.hpp"
#include "install/task.hpp"
#include "logging.hpp"
#include "platform_setup/firewall.hpp"
#include "process/process.hpp"
#include "util/text.hpp"

namespace korvane::install {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCoreExecutable = "korvane-core";
// The image name taskkill matches on Windows.
constexpr std::string_view kCoreImageName = "korvane-core.exe";

process::Command schtasks(std::initializer_list<std::string> args) {
    auto c = process::hidden_command("schtasks");
    c.args = args;
    return c;
}

fs::path core_executable_beside(const fs::path& dir) {
    std::string name(kCoreExecutable);
    if (!process::kExecutableExtension.empty()) name += "." + std::string(process::kExecutableExtension);
    return dir / name;
}

Result<std::string> elevate(Invocation invocation, std::string_view helper_flag, std::string_view what) {
    if (invocation == Invocation::Helper) return fail(fmt::format("Korvane {} helper was not elevated", what));
    if (auto st = elevation::run_elevated_helper(helper_flag); !st) return fail(st.error());
    return fmt::format("Korvane {} helper finished", what);
}

}  // namespace

void stop_running_core(const ActionHooks& hooks) {
    // A core that is running stops at its next tick; the forced stops below cover one that is not.
    (void)core_ipc::send_core_command(core_ipc::Shutdown{});
    constexpr std::chrono::milliseconds kGrace{350};
    if (hooks.sleep) hooks.sleep(kGrace);
    else std::this_thread::sleep_for(kGrace);
    (void)process::run(schtasks({"/End", "/TN", std::string(kCoreTaskName)}));
    auto kill = process::hidden_command("taskkill");
    kill.args = {"/F", "/T", "/IM", std::string(kCoreImageName)};
    (void)process::run(kill);
}

void system_setup() {
    using platform_setup::kLogTarget;
    if (!elevation::is_elevated()) {
        logging::warn(kLogTarget, "[setup] Windows setup helper was not elevated");
        return;
    }
    if (auto st = platform_setup::apply_firewall_rules(); st) {
        logging::info(kLogTarget, "[setup] Windows system rules applied");
    } else {
        logging::warn(kLogTarget, "[setup] Windows system setup failed: {}", st.error().text);
    }
}

Result<std::string> install(Invocation invocation, const ActionHooks& hooks) {
    if (!elevation::is_elevated()) return elevate(invocation, kInstallHelperFlag, "install");
    stop_running_core(hooks);
    if (platform_setup::firewall_rules_missing()) {
        auto st = elevation::is_elevated() ? platform_setup::apply_firewall_rules() : elevation::launch_system_setup_helper();
        if (!st) return fail(st.error());
    }
    auto exe = process::current_exe_path();
    if (!exe) return fail(exe.error());
    auto dir = exe->parent_path();
    auto core = core_executable_beside(dir);
    std::error_code ec;
    if (!fs::is_regular_file(core, ec)) {
        const fs::path& named = hooks.runner == Runner::Gui ? *exe : dir;
        return fail(fmt::format("cannot locate {} next to {}", kCoreExecutable, named.string()));
    }
    auto file = write_task_definition(core_task_definition(core));
    if (!file) return fail(file.error().with_context("write Windows scheduled task XML"));
    auto created = run_checked_command(
        schtasks({"/Create", "/F", "/TN", std::string(kCoreTaskName), "/XML", file->string()}),
        "create Windows logon task");
    fs::remove(*file, ec);
    if (!created) return fail(created.error());
    if (core_task_exists()) {
        if (auto st = run_checked_command(schtasks({"/Run", "/TN", std::string(kCoreTaskName)}),
                                          "start Windows logon task");
            !st) {
            return fail(st.error());
        }
    }
    return fmt::format("Korvane installed. {} is running and will start at user logon.", kCoreTaskName);
}

Result<std::string> uninstall(Invocation invocation, const ActionHooks& hooks) {
    if (!elevation::is_elevated()) return elevate(invocation, kUninstallHelperFlag, "uninstall");
    stop_running_core(hooks);
    if (core_task_exists()) {
        auto out = process::run(schtasks({"/Delete", "/TN", std::string(kCoreTaskName), "/F"}));
        if (!out) return fail(out.error().with_context("delete Windows logon task"));
        // Someone else may have removed the task since the query; that is the outcome we wanted.
        bool gone = ascii_lower(process::lossy_utf8(out->stderr_bytes)).find("cannot find") !=
                    std::string::npos;
        if (!out->status.success() && !gone) {
            return fail(fmt::format("delete Windows logon task failed: {}", process::describe_exit(*out)));
        }
    }
    (void)platform_setup::remove_firewall_rules();
    return std::string("Korvane uninstalled from user logon startup");
}

int report_action_result(const Result<std::string>& result) {
    if (result) {
        logging::info(kLogTarget, "[install] {}", *result);
        fmt::print(stdout, "{}\n", *result);
        std::fflush(stdout);
        return 0;
    }
    logging::warn(kLogTarget, "[install] {}", result.error().text);
    fmt::print(stderr, "{}\n", result.error().text);
    std::fflush(stderr);
    return 1;
}

}  // namespace korvane::install
