#pragma once
// The core's main loop: a tick every 100 ms, raced against SIGINT and SIGTERM, until a Shutdown
// command or a signal; then the shutdown sequence. Each tick applies the GUI's commands, expires a
// silent GUI session, applies the networking events and runs the periodic steps. The tick itself is a
// plain function of the state and the time, so its timing can be driven by a test clock.
#include <chrono>

#include "core/core_state.hpp"
#include "util/asio.hpp"
#include "util/error.hpp"

namespace korvane::core {

inline constexpr std::chrono::milliseconds kTickPeriod{100};
// How long the shutdown waits for the peer connections to close before the runtime goes.
inline constexpr std::chrono::milliseconds kNetworkStopWait{2000};
inline constexpr std::chrono::seconds kGuiHeartbeatExpiry{4};
inline constexpr std::chrono::seconds kDeviceEnumerationInterval{2};
inline constexpr std::chrono::seconds kPeerCheckInterval{5};
inline constexpr std::chrono::milliseconds kStatusWriteInterval{250};

// The periodic steps count from `now`; the status timer starts one interval early, so the first tick
// writes the status.
void start_loop_timers(CoreState& state, Clock::steady_time now);

// One tick at `now`. True when a Shutdown command was applied: the rest of the tick is skipped and the
// caller runs the shutdown sequence.
bool core_tick(CoreState& state, Clock::steady_time now);

// Ends the GUI session when its last heartbeat is at least 4 whole seconds old: the Local screen goes
// offline and, while shared, stops being shared.
void expire_gui_session(CoreState& state, Clock::steady_time now);

// The shutdown sequence: the running flag cleared, the input capture stopped (input routed back to
// the local screen), the network stopped (shutdown signal, listening port 0), the parts stopped in
// the reverse order of their start, each waited for, core_state.bin removed and "[core] runtime
// stopped" logged. Nothing the run function started runs after it, but the peer sessions' ends.
asio::awaitable<void> core_shutdown(CoreState& state);

// Ticks on the runtime until a Shutdown command or a signal, then shuts down. Never fails.
asio::awaitable<Status> core_main_loop(CoreState& state);

}  // namespace korvane::core
