#pragma once
// Administrator rights: the test for them, and running this program again with them for one action.
// Install and the firewall set-up both need these, so they sit below both.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace korvane::elevation {

// The flag that starts the elevated set-up helper; both programs take it.
inline constexpr std::string_view kSystemSetupFlag = "--korvane-system-setup";

// True when `net session` starts and exits with code 0 (it needs administrator rights).
bool is_elevated();

// The parameters text for one argument: unchanged unless it holds a double quote or white space, then
// its double quotes are escaped with a backslash and the whole is wrapped in double quotes.
std::string elevated_parameters(std::string_view argument);

// The outcome of a helper that was waited for, from its exit code (none when it could not be read).
Status elevated_helper_status(std::optional<std::uint32_t> exit_code);

// Starts this program's own executable elevated ("runas", hidden) with the one argument, waits for it
// without time-out, and fails when it exited with another code than 0.
Status run_elevated_helper(std::string_view argument);

// run_elevated_helper with --korvane-system-setup.
Status launch_system_setup_helper();

}  // namespace korvane::elevation
