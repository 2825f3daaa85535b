#pragma once
// Where both programs keep their files. The data folder stands in for the roaming application-data
// folder: $XDG_CONFIG_HOME/Korvane, else ~/.config/Korvane. The environment is read on every call, so a
// test (or a simulated machine) points a process at its own folder by setting XDG_CONFIG_HOME. A thread
// that acts for another user (util/acting_user.hpp) uses that user's folders instead.
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/error.hpp"

namespace korvane::config {

// The data folder, or none when the known-folder lookup fails (neither XDG_CONFIG_HOME nor HOME usable).
std::optional<std::filesystem::path> data_dir();
// The data folder that a process with these values of XDG_CONFIG_HOME and HOME uses (empty: unset).
std::optional<std::filesystem::path> data_dir_from(std::string_view xdg_config_home, std::string_view home);

// Data folder + name; when the data folder cannot be found, "./Korvane" + name.
std::filesystem::path data_dir_path(std::string_view name);

std::filesystem::path app_config_path();
std::filesystem::path peer_credentials_path();
// These two have no fallback: without a data folder the layout and the device preferences are not kept.
std::optional<std::filesystem::path> screen_layout_path();
std::optional<std::filesystem::path> input_devices_path();
std::filesystem::path ipc_dir();
std::filesystem::path ipc_commands_dir();
std::filesystem::path core_state_path();
std::filesystem::path gui_commands_dir();
std::filesystem::path update_state_path();

// The per-user temporary folder that stands in for the Windows user's %TEMP%: ${TMPDIR:-/tmp}/korvane-<uid>,
// mode 0700. It is created when missing; an existing one that is not a real folder owned by this user
// with no access for others is refused, since lock files and task definitions are placed there.
Result<std::filesystem::path> user_temp_dir();

// user_temp_dir()/Korvane/clipboard-cache (not created by this call).
Result<std::filesystem::path> clipboard_cache_dir();

}  // namespace korvane::config
