#pragma once
// The rows of the verb table for windows, the foreground and input methods, the input desktop and a
// thread's pump (verbs.cpp joins them to the machine's own).
#include <span>

#include "sim/control/verbs.hpp"

namespace korvane::sim {

std::span<const ControlVerb> window_control_verbs();

}  // namespace korvane::sim
