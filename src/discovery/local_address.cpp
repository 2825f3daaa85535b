#include "discovery/local_address.hpp"

#include <algorithm>

#include "discovery/udp_socket.hpp"

namespace korvane::discovery {

std::optional<Ipv4> detect_local_ipv4(std::span<const SocketAddr> targets) {
    for (const auto& target : targets) {
        auto socket = UdpSocket::bind({0, 0, 0, 0}, 0);
        if (!socket || !socket->connect(target)) continue;
        auto local = socket->local_addr();
        if (!local || !local->is_v4()) continue;
        auto ip = local->v4_bytes();
        if (ip != Ipv4{0, 0, 0, 0}) return ip;
    }
    return std::nullopt;
}

std::optional<Ipv4> detect_local_ipv4() {
    static const std::vector<SocketAddr> targets = [] {
        std::vector<SocketAddr> out;
        for (auto text : kLocalProbeTargets) {
            if (auto a = SocketAddr::parse(text)) out.push_back(*a);
        }
        return out;
    }();
    return detect_local_ipv4(targets);
}

LocalIpv4Cache::LocalIpv4Cache(Clock clock, std::chrono::milliseconds keep, Probe probe)
    : clock_(clock), keep_(keep), probe_(std::move(probe)) {}

std::optional<Ipv4> LocalIpv4Cache::get() {
    std::lock_guard lock(mu_);
    auto now = clock_.now();
    if (!taken_ || now - *taken_ >= keep_ || now < *taken_) {
        value_ = probe_();
        taken_ = now;
    }
    return value_;
}

std::optional<Ipv4> cached_local_ipv4() {
    static LocalIpv4Cache cache(system_clock());
    return cache.get();
}

std::vector<std::uint16_t> listen_port_candidates(std::uint16_t configured_port) {
    std::vector<std::uint16_t> ports;
    if (configured_port != 0) ports.push_back(configured_port);
    for (std::uint16_t p = kFirstListenPort; p < kFirstListenPort + kListenPortCandidates; ++p) {
        if (ports.size() >= kListenPortCandidates) break;
        if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
    }
    return ports;
}

}  // namespace korvane::discovery
