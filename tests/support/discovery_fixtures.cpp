#include "discovery_fixtures.hpp"

namespace korvane::test {

using namespace std::chrono_literals;

std::uint16_t free_udp_port() {
    auto probe = discovery::UdpSocket::bind(discovery::kLoopbackIpv4, 0);
    return probe ? probe->local_addr()->port : 0;
}

discovery::DiscoveryNetwork loopback_discovery_network(std::uint16_t port, std::vector<SocketAddr> destinations) {
    discovery::DiscoveryNetwork network;
    network.bind_ip = discovery::kLoopbackIpv4;
    network.port = port;
    network.destinations = std::move(destinations);
    network.subnet_broadcast_port.reset();
    network.multicast_group.reset();
    network.receive_timeout = 5ms;
    return network;
}

}  // namespace korvane::test
