#include "net/net_clock.hpp"

#include <limits>

#include "util/time.hpp"

namespace korvane::net {

namespace {

class SystemNetClock final : public NetClock {
public:
    steady_time now() const override { return std::chrono::steady_clock::now(); }
    std::uint64_t unix_ms() const override { return now_unix_ms(); }
    asio::awaitable<void> sleep_until(steady_time t) override {
        asio::steady_timer timer(co_await asio::this_coro::executor, t);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }
};

}  // namespace

std::uint64_t now_unix_ms() {
    const u128 ms = unix_millis_u128();
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    return ms > kMax ? kMax : static_cast<std::uint64_t>(ms);
}

NetClock& system_net_clock() {
    static SystemNetClock clock;
    return clock;
}

}  // namespace korvane::net
