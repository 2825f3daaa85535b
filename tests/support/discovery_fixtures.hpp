#pragma once
// Discovery sockets for tests: bound to 127.0.0.1 and announcing only to the loopback ports given,
// never to a multicast group or a broadcast address.
#include <chrono>
#include <cstdint>
#include <vector>

#include "discovery/discovery.hpp"

namespace korvane::test {

// A loopback UDP port that was free a moment ago.
std::uint16_t free_udp_port();

// Bound to 127.0.0.1:port (0: any free port), announcing only to `destinations`, with a receive
// time-out of a few milliseconds.
discovery::DiscoveryNetwork loopback_discovery_network(std::uint16_t port, std::vector<SocketAddr> destinations);

}  // namespace korvane::test
