#pragma once
// The entry of the GUI program: process preparation, the set-up, install and uninstall flags, one GUI
// per user session (a second start asks the first to show its window), and the normal run. Returns
// the process's exit code: 0, 1 for a failed install or uninstall, 101 when the run failed.
#include <string_view>

namespace korvane::glent_app {

inline constexpr std::string_view kEntryLogTarget = "korvane";
inline constexpr int kExitRunFailed = 101;

int gui_main(int argc, char** argv);

// Asks a running core to stop and makes sure it is gone; every failure inside is ignored.
void stop_core_task();

// Checks the firewall rules and, when one is missing, applies them (elevated, or through the elevated
// helper); reports only through the log.
void run_system_setup();
// run_system_setup on a new detached thread; returns at once.
void run_system_setup_in_background();

// A duplicate start's request to the running GUI: a ShowMainWindow command file. Failures are logged.
void request_show_main_window();

}  // namespace korvane::glent_app
