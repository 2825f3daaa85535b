#pragma once
// This machine's IPv4 address as the main window shows it: the shared probe's answer as text, or
// "127.0.0.1" when no probe target can be routed. Every status tick asks for it, so the answer is
// kept for 2 s.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "util/time.hpp"

namespace korvane::glent_app {

inline constexpr std::string_view kLoopbackAddressText = "127.0.0.1";

// The probe as text, with the loopback fallback.
std::string local_ipv4_address();

class LocalAddressCache {
public:
    using Probe = std::function<std::string()>;
    static constexpr std::chrono::seconds kKeep{2};

    explicit LocalAddressCache(Clock clock = system_clock(), Probe probe = local_ipv4_address)
        : clock_(std::move(clock)), probe_(std::move(probe)) {}

    // The kept text, unless it is empty or at least 2 s old: then a new probe.
    std::string get();

private:
    Clock clock_;
    Probe probe_;
    std::mutex mu_;
    std::string text_;
    std::optional<Clock::steady_time> taken_;
};

// The process-wide cache on the system clock.
std::string cached_local_ipv4_address();

}  // namespace korvane::glent_app
