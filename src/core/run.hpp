#pragma once
// The core's run function: loads the stored configuration and layout, builds the run state, the
// networking context and every channel between the core's threads and tasks, starts the core's parts
// in a fixed order and then runs the main loop until shutdown, which stops them again.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/core_state.hpp"
#include "discovery/discovery.hpp"
#include "net/context.hpp"
#include "util/asio.hpp"
#include "util/error.hpp"
#include "win/platform.hpp"

namespace korvane::core {

// Where the core listens and announces. The defaults are the real ones: the listener on every IPv4
// interface from port 19877 up, discovery on UDP 19876 to the LAN's multicast and broadcast
// addresses. A test runs the whole core on loopback with ports the system picks.
struct CoreNetwork {
    std::array<std::uint8_t, 4> listen_ipv4{0, 0, 0, 0};
    std::uint16_t base_listen_port = net::kBaseListenPort;  // 0: one port the system picks
    discovery::DiscoveryNetwork discovery;
    // This machine's IPv4 address as its peers reach it: announced by discovery and named as the
    // origin of envelopes.
    std::function<std::optional<discovery::Ipv4>()> local_ipv4 = [] { return discovery::cached_local_ipv4(); };
};

// Start-up up to the networking context, on the calling thread: configuration, layout (this machine's
// label and device id, sharing off, compaction, save), input preferences and devices, credentials and
// known peers. Only the input links are used here (the device list); the screen is measured on
// `display`. The links must outlive the state.
CoreState load_core_state(CoreLinks links, const win::Display& display, const Clock& clock = system_clock());

// Every start-up failure is logged or replaced by a default, so the run returns success after the
// shutdown; a thread that cannot be started throws. The machine's facilities must outlive the run.
asio::awaitable<Status> core_run(win::Platform platform, CoreNetwork network = {});

}  // namespace korvane::core
