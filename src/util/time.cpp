#include "util/time.hpp"

namespace korvane {

namespace {
std::int64_t since_epoch_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class RealClock final : public Clock {
public:
    steady_time now() const override { return std::chrono::steady_clock::now(); }
    std::uint64_t unix_ms() const override { return unix_millis(); }
};
}  // namespace

std::uint64_t unix_millis() {
    auto ms = since_epoch_ms();
    return ms <= 0 ? 1 : static_cast<std::uint64_t>(ms);
}

u128 unix_millis_u128() {
    auto ms = since_epoch_ms();
    return ms <= 0 ? 0 : static_cast<u128>(ms);
}

std::uint64_t windows_file_time(std::int64_t unix_seconds, std::int64_t nanoseconds) {
    __extension__ typedef __int128 i128;
    // Seconds from 1601-01-01 to 1970-01-01, and the ticks of one second.
    constexpr i128 kEpochGap = 11'644'473'600;
    constexpr i128 kTicksPerSecond = 10'000'000;
    const i128 ticks = (static_cast<i128>(unix_seconds) + kEpochGap) * kTicksPerSecond + nanoseconds / 100;
    if (ticks < 0) return 0;
    if (ticks > static_cast<i128>(UINT64_MAX)) return UINT64_MAX;
    return static_cast<std::uint64_t>(ticks);
}

Clock& system_clock() {
    static RealClock clock;
    return clock;
}

ManualClock::ManualClock(std::uint64_t unix_ms_start)
    : steady_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)), unix_(unix_ms_start) {}

Clock::steady_time ManualClock::now() const {
    std::lock_guard lock(mu_);
    return steady_;
}

std::uint64_t ManualClock::unix_ms() const {
    std::lock_guard lock(mu_);
    return unix_;
}

void ManualClock::advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mu_);
    steady_ += d;
    unix_ += static_cast<std::uint64_t>(d.count());
}

}  // namespace korvane
