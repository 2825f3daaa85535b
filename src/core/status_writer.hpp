#pragma once
// The core's side of core_state.bin: the record built from the run state, and the write that the main
// loop makes every 250 ms.
#include <cstdint>

#include "core/core_state.hpp"
#include "core_ipc/core_status.hpp"

namespace korvane::core {

// The record of one write, numbered `seq` and stamped `unix_ms`.
core_ipc::CoreStatus build_core_status(CoreState& state, std::uint64_t seq, std::uint64_t unix_ms);

// Counts the write (the counter also counts failed writes), builds the record and stores it; a failure
// is logged as a warning and otherwise ignored.
void write_core_status(CoreState& state);

}  // namespace korvane::core
