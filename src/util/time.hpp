#pragma once
// Wall-clock stamps and the one injectable clock. Every Part with intervals or time-outs reads time and
// waits through a Clock, so that tests can move time by hand instead of sleeping.
//
// A Clock is a small value that shares its source: copy it into whatever keeps it, a long-lived task
// above all. Never keep a reference to one; the source lives as long as some Clock holds it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "util/asio.hpp"

namespace korvane {

__extension__ typedef unsigned __int128 u128;

// Milliseconds since the Unix epoch; 1 when the clock reads before the epoch (a stamp of 0 means "never").
std::uint64_t unix_millis();
// Milliseconds since the Unix epoch as u128; 0 when the clock reads before the epoch.
u128 unix_millis_u128();
// Milliseconds since the Unix epoch, saturating; 0 when the clock reads before the epoch.
std::uint64_t now_unix_ms();

// a + b, or the largest value when that would overflow.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// One timer on a clock, re-armed as often as its owner likes; one wait at a time.
class ClockTimer {
public:
    using steady_time = std::chrono::steady_clock::time_point;
    virtual ~ClockTimer() = default;
    // Sets the expiry; a wait in progress ends as if cancelled.
    virtual void expires_at(steady_time t) = 0;
    // Ends a wait in progress (it returns false); nothing when none is.
    virtual void cancel() = 0;
    // True when the expiry came (at once when it has passed), false when cancelled, also when the
    // waiting task itself is cancelled.
    virtual asio::awaitable<bool> wait() = 0;
};

// A time given as seconds and nanoseconds since the Unix epoch (a stat time) as a Windows file time:
// 100-nanosecond intervals since 1601-01-01 UTC; 0 for a time before 1601.
std::uint64_t windows_file_time(std::int64_t unix_seconds, std::int64_t nanoseconds);

class Clock {
public:
    using steady_time = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    // What a clock reads and how it waits: the process's real time, or a test's.
    class Source {
    public:
        using steady_time = std::chrono::steady_clock::time_point;
        using duration = std::chrono::steady_clock::duration;
        virtual ~Source() = default;
        virtual steady_time now() const = 0;
        // Milliseconds since the Unix epoch, negative before it.
        virtual std::int64_t wall_ms() const = 0;
        virtual std::unique_ptr<ClockTimer> make_timer(const asio::any_io_executor& executor) const = 0;
        // For a source whose time moves apart from the real one: how often a blocking wait looks at
        // it again. None for the real clock, whose blocking waits end exactly at their deadline.
        virtual std::optional<duration> blocking_slice() const { return std::nullopt; }
    };

    // The process's real clock.
    Clock();
    explicit Clock(std::shared_ptr<const Source> source);

    steady_time now() const { return source_->now(); }
    // Milliseconds since the Unix epoch, with the before-the-epoch rule of unix_millis().
    std::uint64_t unix_ms() const;
    // Milliseconds since the Unix epoch with the rule of now_unix_ms(): 0 before the epoch.
    std::uint64_t epoch_ms() const;

    std::unique_ptr<ClockTimer> make_timer(const asio::any_io_executor& executor) const {
        return source_->make_timer(executor);
    }
    // Completes at `t`, at once when it has passed. Cancellable, so it may be raced against other
    // waits: a cancelled sleep returns early without throwing, because the loser of every race would
    // otherwise cost an exception. A caller that is itself cancelled still stops at its next wait,
    // which Asio then refuses.
    asio::awaitable<void> sleep_until(steady_time t) const;
    asio::awaitable<void> sleep_for(duration d) const { return sleep_until(now() + d); }

    // A plain thread's wait on a condition variable until `pred` holds or this clock reads
    // `deadline`: pred's final value, as std::condition_variable::wait_until gives it. The caller
    // holds `lock`, which the wait releases. On a test's clock the deadline is looked at again every
    // few milliseconds of real time, so that moving that clock ends the wait.
    template <class Pred>
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, steady_time deadline,
                    Pred pred) const {
        const auto slice = source_->blocking_slice();
        while (!pred()) {
            if (now() >= deadline) return pred();
            if (slice) {
                cv.wait_for(lock, *slice);
            } else {
                cv.wait_until(lock, deadline);
            }
        }
        return true;
    }
    template <class Pred>
    bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, duration d, Pred pred) const {
        return wait_until(cv, lock, now() + d, std::move(pred));
    }

private:
    // The real source is a static that needs no counting; `shared_` keeps any other alive.
    const Source* source_;
    std::shared_ptr<const Source> shared_;
};

// The process's real clock.
Clock system_clock();

// A clock that only moves when told to; for tests. Copies share one time. Sleepers and timers wake
// when the time is moved to or past theirs; the steady and the wall clock move together.
class ManualClock {
public:
    using steady_time = Clock::steady_time;
    using duration = Clock::duration;

    explicit ManualClock(std::uint64_t unix_ms_start = 1'700'000'000'000ULL);

    Clock clock() const;
    operator Clock() const { return clock(); }
    steady_time now() const;
    std::uint64_t unix_ms() const;
    void advance(duration d);

    // Waits in progress, and the earliest of their times.
    std::size_t sleepers() const;
    std::optional<steady_time> next_wake() const;

private:
    class State;
    std::shared_ptr<State> state_;
};

}  // namespace korvane
