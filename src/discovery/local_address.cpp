#include "discovery/local_address.hpp"

#include <algorithm>

namespace korvane::discovery {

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
