#pragma once
// The core's side of the command files: each tick the main loop takes every waiting file, oldest name
// first, deletes it and applies its command to the run state.
#include <vector>

#include "core/core_state.hpp"
#include "core_ipc/core_command.hpp"

namespace korvane::core {

// First phase: the decoded commands of every waiting file, in name order. Every file is deleted,
// including one that could not be read or decoded, which is logged and skipped.
std::vector<core_ipc::CoreCommand> take_ipc_commands();

// Applies one command; true for Shutdown.
bool apply_core_command(CoreState& state, core_ipc::CoreCommand command);

// Takes the waiting commands and applies them in order; a Shutdown ends the batch (the commands
// after it are discarded) and makes the result true.
bool handle_ipc_commands(CoreState& state);

}  // namespace korvane::core
