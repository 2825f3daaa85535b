#pragma once
// The simulated desktop's rows of the verb table (verbs.cpp joins them to the machine's own).
#include <span>

#include "sim/control/verbs.hpp"

namespace korvane::sim {

std::span<const ControlVerb> desktop_control_verbs();

}  // namespace korvane::sim
