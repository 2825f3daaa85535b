#pragma once
// Starting the GUI at the user's logon: a value in the current user's Run key whose command line asks
// for a start minimised to the tray. The stored wish is the configuration's `autostart`; the start of
// the GUI brings the Run key in line with it, and the File menu's check box changes both.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"
#include "util/error.hpp"
#include "win/registry.hpp"

namespace korvane::glent_app {

inline constexpr std::string_view kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kAutostartValueName = "Korvane";

using CurrentExe = std::function<Result<std::filesystem::path>()>;

// The value's text: the executable path in double quotes (each quote in it escaped by a backslash),
// a space and the minimised-start flag.
std::string autostart_command_line(const std::filesystem::path& exe);

// Writes the value (enabled) or deletes it (disabled; a value that is not there is no error).
Status set_gui_autostart(win::Registry& registry, bool enabled, const CurrentExe& current_exe);

// Whether the value is there as text of a string type and names the minimised-start flag; the path in
// it is not compared. Any failure reads as false.
bool read_gui_autostart(win::Registry& registry);

// At start: the Run key follows the stored wish; a failure is logged and the start goes on.
void sync_gui_autostart(win::Registry& registry, bool stored, const CurrentExe& current_exe);

// The File menu's check box: the check mark at once, then the Run key, then the stored setting. When
// the Run key cannot be changed the check mark shows what the registry holds, the status line says why,
// and the stored setting stays.
void set_run_at_login(MainWindow* window, GuiState& state, win::Registry& registry, bool enabled,
                      const CurrentExe& current_exe);

}  // namespace korvane::glent_app
