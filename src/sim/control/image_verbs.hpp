#pragma once
// The rows of the verb table for images and the screen (verbs.cpp joins them to the machine's own).
#include <span>

#include "sim/control/verbs.hpp"

namespace korvane::sim {

std::span<const ControlVerb> image_control_verbs();

}  // namespace korvane::sim
