#pragma once
// The core's run function: loads the stored configuration and layout, builds the run state, the
// networking context and every channel between the core's threads and tasks, starts them in a fixed
// order and then runs the main loop until shutdown.
#include "core/core_state.hpp"
#include "util/asio.hpp"
#include "util/error.hpp"
#include "win/platform.hpp"

namespace korvane::core {

// Start-up up to the networking context, on the calling thread: configuration, layout (this machine's
// label and device id, sharing off, compaction, save), input preferences and devices, credentials and
// known peers. `links` must outlive the state; the screen is measured on `display`.
CoreState load_core_state(CoreLinks& links, const win::Display& display, const Clock& clock = system_clock());

// Fails only with "internal error: core incoming channel missing" or "internal error: core event
// channel missing"; every other start-up failure is logged or replaced by a default. The machine's
// facilities must outlive the run.
asio::awaitable<Status> core_run(win::Platform platform);

}  // namespace korvane::core
