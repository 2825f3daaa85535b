#pragma once
// The entry of korvane-core: process preparation, the set-up, install and uninstall flags, the
// firewall check, one core per user session, and the runtime. Returns the process's exit code.
#include <string_view>

namespace korvane::core {

inline constexpr std::string_view kEntryLogTarget = "korvane";

int core_main(int argc, char** argv);

}  // namespace korvane::core
