#pragma once
// The time that the outbound queues and the peer writer go by: a steady clock for intervals and
// time-outs, the wall clock for the stamps that connections share, and sleeps. The process runs on the
// real one; tests drive a virtual one, so seconds of waiting pass at once and exactly.
#include <chrono>
#include <cstdint>

#include "util/asio.hpp"

namespace korvane::net {

// Milliseconds since the Unix epoch, saturating; 0 when the clock reads before the epoch.
std::uint64_t now_unix_ms();

// a + b, or the largest value when that would overflow.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

class NetClock {
public:
    using steady_time = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~NetClock() = default;
    virtual steady_time now() const = 0;
    // Wall-clock milliseconds with the rules of now_unix_ms().
    virtual std::uint64_t unix_ms() const = 0;
    // Completes at `t`, at once when it has passed. Cancellable, so it may be raced against other
    // waits: a cancelled sleep returns early without throwing, because the loser of every race would
    // otherwise cost an exception, once per message on the writer's path. A caller that is itself
    // cancelled still stops at its next wait, which Asio then refuses.
    virtual asio::awaitable<void> sleep_until(steady_time t) = 0;
    asio::awaitable<void> sleep_for(duration d) { return sleep_until(now() + d); }
};

// The process's real clock and timers.
NetClock& system_net_clock();

}  // namespace korvane::net
