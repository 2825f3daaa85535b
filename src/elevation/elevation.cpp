#include "elevation/elevation.hpp"

#include <fmt/format.h>

#include "process/process.hpp"
#include "win/shell_execute.hpp"

namespace korvane::elevation {

bool is_elevated() {
    auto out = process::run(process::hidden_command("net").arg("session"));
    return out && out->status.success();
}

std::string elevated_parameters(std::string_view argument) {
    if (argument.find_first_of("\" \t\n\v\f\r") == std::string_view::npos) return std::string(argument);
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"') out += "\\\"";
        else out.push_back(c);
    }
    out += '"';
    return out;
}

Status elevated_helper_status(std::optional<std::uint32_t> exit_code) {
    // A helper whose exit code cannot be read did not tell us it succeeded; taking that as success
    // would report an install that never happened.
    if (!exit_code) return fail("elevated helper exit code could not be read");
    if (*exit_code != 0) return fail(fmt::format("elevated helper exited with {}", *exit_code));
    return {};
}

Status run_elevated_helper(std::string_view argument) {
    auto exe = process::current_exe_path();
    if (!exe) return fail(exe.error());
    auto launched = win::shell_execute_ex({.verb = "runas",
                                           .file = *exe,
                                           .parameters = elevated_parameters(argument),
                                           .show = win::SW_HIDE});
    if (!launched) return fail(launched.error());
    auto& handle = *launched;
    if (!handle) return {};  // launched, but nothing to wait on
    handle->wait();
    return elevated_helper_status(handle->exit_code());
}

Status launch_system_setup_helper() { return run_elevated_helper(kSystemSetupFlag); }

}  // namespace korvane::elevation
