#pragma once
// The simulated desktop: input (cursor, injection, hooks, raw input) and windows with their message
// pumps, as one object, since hook calls and raw input are delivered through the pumps of the windows'
// threads. Its driver members (physical input, foreign programs, observing what was injected) sit
// beside the seam's members.
#include "win/desktop_input.hpp"
#include "win/window_system.hpp"

namespace korvane::sim {

class Desktop final : public win::DesktopInput, public win::WindowSystem {};

}  // namespace korvane::sim
