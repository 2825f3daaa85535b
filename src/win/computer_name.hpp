#pragma once
// Seam: the computer's name (GetComputerNameW). Stateless, so a free function; the simulated system
// answers with this host's name (src/sim/system/computer_name.cpp), which the namespace harness sets
// per simulated machine.
#include <optional>
#include <string>

namespace korvane::win {

// GetComputerNameW converted to UTF-8 (at most 256 UTF-16 units); none when the call fails.
std::optional<std::string> computer_name();

}  // namespace korvane::win
