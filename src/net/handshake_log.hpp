#pragma once
// Anyone on the LAN can open connections that fail their hello or authentication, as fast as they
// like, and each failure would cost warning lines. Per source address and kind of failure, the first is
// logged as it stands; those that follow within an interval are only counted, and the first line after
// the interval says how many were left out. Failures after authentication are not throttled.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/net_clock.hpp"
#include "util/socket_addr.hpp"

namespace korvane::net {

class HandshakeLogThrottle {
public:
    static constexpr std::chrono::seconds kInterval{60};
    // Addresses and kinds remembered at once; beyond it the longest-quiet entry is forgotten.
    static constexpr std::size_t kMaxEntries = 4096;

    explicit HandshakeLogThrottle(Clock clock = system_clock()) : clock_(std::move(clock)) {}

    // For a failure of `kind` from `from` (its port does not matter): the number of such lines left out
    // since the last one written, when this one is to be written; none when it is to be left out.
    std::optional<std::uint64_t> admit(const SocketAddr& from, std::string_view kind);

    std::size_t size() const;
    // Every address and kind counts as not seen yet.
    void forget();

private:
    struct Entry {
        Clock::steady_time logged_at;
        std::uint64_t suppressed = 0;
    };
    const Clock clock_;
    mutable std::mutex mu_;
    std::map<std::pair<SocketAddr, std::string>, Entry> entries_;
};

// " suppressed=N" for a line written after N were left out, else nothing.
std::string suppressed_suffix(std::uint64_t suppressed);

}  // namespace korvane::net
