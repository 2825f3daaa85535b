#pragma once
// The simulated machine's input devices and registry values as rows of the verb table (verbs.cpp
// joins them to the machine's own).
#include <span>

#include "sim/control/verbs.hpp"

namespace korvane::sim {

std::span<const ControlVerb> device_control_verbs();

}  // namespace korvane::sim
