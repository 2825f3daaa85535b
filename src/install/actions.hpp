#pragma once
// The flag actions that both programs run and then exit: the system set-up helper, install and
// uninstall of the logon task and firewall rules, and stopping a running core.
#include <chrono>
#include <functional>
#include <string>

#include "install/flags.hpp"
#include "util/error.hpp"

namespace korvane::install {

inline constexpr std::string_view kLogTarget = "korvane::install";

// Which program runs the action: their messages for a missing core executable differ (the core's names
// its own folder, the GUI's its own executable).
enum class Runner { Core, Gui };

struct ActionHooks {
    // Waits between asking the core to stop and ending it by force; empty means a real sleep.
    std::function<void(std::chrono::milliseconds)> sleep;
    Runner runner = Runner::Core;
};

// Asks a running core to stop through a Shutdown command file, gives it 350 ms, then ends the task
// and the process by force. Every failure inside is ignored.
void stop_running_core(const ActionHooks& hooks = {});

// --korvane-system-setup: adds the firewall rules when elevated; reports only through the log.
void system_setup();

// The install and uninstall actions: a result message, or an error text. Not elevated, a direct run
// starts the elevated helper and waits for it; a helper run that finds itself not elevated fails
// instead of starting yet another copy.
Result<std::string> install(Invocation invocation, const ActionHooks& hooks = {});
Result<std::string> uninstall(Invocation invocation, const ActionHooks& hooks = {});

// Logs the outcome ("[install] " + text), prints it to standard output (message) or standard error
// (error) and returns the exit code: 0 or 1.
int report_action_result(const Result<std::string>& result);

}  // namespace korvane::install
