#pragma once
// Which local IPv4 address reaches the outside, and the TCP ports a core may listen on.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "util/local_ipv4.hpp"
#include "util/socket_addr.hpp"
#include "util/time.hpp"

namespace korvane::discovery {

using Ipv4 = std::array<std::uint8_t, 4>;

inline constexpr std::uint16_t kFirstListenPort = 19877;
inline constexpr std::size_t kListenPortCandidates = 10;
inline constexpr Ipv4 kLoopbackIpv4{127, 0, 0, 1};

// The shared probe (util/local_ipv4.hpp) over the given targets, or over its own five.
inline std::optional<Ipv4> detect_local_ipv4(std::span<const SocketAddr> targets) { return probe_local_ipv4(targets); }
inline std::optional<Ipv4> detect_local_ipv4() { return probe_local_ipv4(); }

// The probe's answer kept for a short while, so that callers asking many times a second (every relay
// envelope, every datagram heard) do not open probe sockets for each. Safe to share between threads.
class LocalIpv4Cache {
public:
    using Probe = std::function<std::optional<Ipv4>()>;
    static constexpr std::chrono::milliseconds kDefaultKeep{1000};

    explicit LocalIpv4Cache(Clock clock, std::chrono::milliseconds keep = kDefaultKeep,
                            Probe probe = [] { return detect_local_ipv4(); });
    std::optional<Ipv4> get();

private:
    Clock clock_;
    const std::chrono::milliseconds keep_;
    const Probe probe_;
    std::mutex mu_;  // held across the probe, so concurrent callers probe once
    std::optional<Clock::steady_time> taken_;
    std::optional<Ipv4> value_;
};

// The process-wide cache on the system clock.
std::optional<Ipv4> cached_local_ipv4();

// The configured port first (when not 0), then 19877 up to 19886 without repeats, at most 10 ports.
std::vector<std::uint16_t> listen_port_candidates(std::uint16_t configured_port);

}  // namespace korvane::discovery
