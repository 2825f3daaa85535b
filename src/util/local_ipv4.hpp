#pragma once
// Which local IPv4 address reaches the outside: a UDP socket connected to a public address gets the
// address of the interface the system would route through. Connecting a UDP socket sends nothing; it
// only makes the system pick the route. Both programs use it (the core for discovery and relaying, the
// GUI to show this machine's address).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "util/socket_addr.hpp"

namespace korvane {

// The probe targets, in the order they are tried.
inline constexpr std::array<std::string_view, 5> kLocalProbeTargets{
    "8.8.8.8:80", "1.1.1.1:80", "223.5.5.5:80", "192.168.0.1:80", "10.0.0.1:80"};

// The first local IPv4 address other than 0.0.0.0 that a UDP socket bound to 0.0.0.0:0 gets when
// connected to one of the targets; a target whose socket, connect or address query fails is skipped.
// None when every target fails.
std::optional<std::array<std::uint8_t, 4>> probe_local_ipv4(std::span<const SocketAddr> targets);
// ... over kLocalProbeTargets.
std::optional<std::array<std::uint8_t, 4>> probe_local_ipv4();

}  // namespace korvane
