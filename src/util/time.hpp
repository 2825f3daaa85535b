#pragma once
// Wall-clock stamps and the injectable clock. Every Part with intervals or time-outs reads time through
// a Clock so that tests can move time by hand instead of sleeping.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace korvane {

__extension__ typedef unsigned __int128 u128;

// Milliseconds since the Unix epoch; 1 when the clock reads before the epoch (a stamp of 0 means "never").
std::uint64_t unix_millis();
// Milliseconds since the Unix epoch as u128; 0 when the clock reads before the epoch.
u128 unix_millis_u128();

// A time given as seconds and nanoseconds since the Unix epoch (a stat time) as a Windows file time:
// 100-nanosecond intervals since 1601-01-01 UTC; 0 for a time before 1601.
std::uint64_t windows_file_time(std::int64_t unix_seconds, std::int64_t nanoseconds);

class Clock {
public:
    using steady_time = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual steady_time now() const = 0;
    // Milliseconds since the Unix epoch, with the same before-the-epoch rule as unix_millis().
    virtual std::uint64_t unix_ms() const = 0;
};

// The process's real clock.
Clock& system_clock();

// A clock that only moves when told to; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t unix_ms_start = 1'700'000'000'000ULL);
    steady_time now() const override;
    std::uint64_t unix_ms() const override;
    void advance(std::chrono::milliseconds d);

private:
    mutable std::mutex mu_;
    steady_time steady_;
    std::uint64_t unix_;
};

}  // namespace korvane
