#include "util/time.hpp"

#include <algorithm>
#include <limits>
#include <asio/experimental/concurrent_channel.hpp>

namespace korvane {

namespace {

std::int64_t since_epoch_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class SystemTimer final : public ClockTimer {
public:
    explicit SystemTimer(const asio::any_io_executor& executor) : timer_(executor) {}
    void expires_at(steady_time t) override { timer_.expires_at(t); }
    void cancel() override { timer_.cancel(); }
    asio::awaitable<bool> wait() override {
        auto [ec] = co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
        co_return !ec;
    }

private:
    asio::steady_timer timer_;
};

class SystemSource final : public Clock::Source {
public:
    steady_time now() const override { return std::chrono::steady_clock::now(); }
    std::int64_t wall_ms() const override { return since_epoch_ms(); }
    std::unique_ptr<ClockTimer> make_timer(const asio::any_io_executor& executor) const override {
        return std::make_unique<SystemTimer>(executor);
    }
};

const SystemSource& system_source() {
    static const SystemSource source;
    return source;
}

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

std::uint64_t now_unix_ms() {
    auto ms = since_epoch_ms();
    return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Clock::Clock() : source_(&system_source()) {}

Clock::Clock(std::shared_ptr<const Source> source) : source_(source.get()), shared_(std::move(source)) {}

std::uint64_t Clock::unix_ms() const {
    const auto ms = source_->wall_ms();
    return ms <= 0 ? 1 : static_cast<std::uint64_t>(ms);
}

std::uint64_t Clock::epoch_ms() const {
    const auto ms = source_->wall_ms();
    return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms);
}

asio::awaitable<void> Clock::sleep_until(steady_time t) const {
    auto timer = make_timer(co_await asio::this_coro::executor);
    timer->expires_at(t);
    co_await timer->wait();
}

Clock system_clock() { return Clock(); }

// ---- the manual clock ----

// The shared time of a ManualClock and its copies, and the timers waiting on it. Lock order: `mu` is a
// leaf; timers are woken after it is released.
class ManualClock::State final : public Clock::Source, public std::enable_shared_from_this<State> {
public:
    class Timer;

    State(std::int64_t wall) : steady_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)), wall_(wall) {}

    steady_time now() const override {
        std::lock_guard lock(mu_);
        return steady_;
    }
    std::int64_t wall_ms() const override {
        std::lock_guard lock(mu_);
        return wall_;
    }
    std::unique_ptr<ClockTimer> make_timer(const asio::any_io_executor& executor) const override;
    std::optional<duration> blocking_slice() const override { return std::chrono::milliseconds(1); }

    void advance(duration d);
    std::size_t sleepers() const {
        std::lock_guard lock(mu_);
        return waiting_.size();
    }
    std::optional<steady_time> next_wake() const;

private:
    friend class Timer;
    mutable std::mutex mu_;
    steady_time steady_;
    std::int64_t wall_;
    mutable std::vector<Timer*> waiting_;
};

class ManualClock::State::Timer final : public ClockTimer {
public:
    Timer(std::shared_ptr<const State> state, const asio::any_io_executor& executor)
        : state_(std::move(state)), wake_(executor, 1) {}
    ~Timer() override {
        std::lock_guard lock(state_->mu_);
        std::erase(state_->waiting_, this);
    }

    void expires_at(steady_time t) override {
        cancel();
        std::lock_guard lock(state_->mu_);
        at_ = t;
    }
    void cancel() override {
        {
            std::lock_guard lock(state_->mu_);
            if (std::erase(state_->waiting_, this) == 0) return;
            fired_ = false;
        }
        wake_.try_send(asio::error_code{}, 0);
    }
    asio::awaitable<bool> wait() override {
        {
            std::lock_guard lock(state_->mu_);
            if (at_ <= state_->steady_) co_return true;
            fired_ = false;
            state_->waiting_.push_back(this);
        }
        auto [ec, unused] = co_await wake_.async_receive(asio::as_tuple(asio::use_awaitable));
        (void)unused;
        std::lock_guard lock(state_->mu_);
        if (ec) {
            // The waiting task was cancelled; a wake-up that raced it must not end the next wait.
            std::erase(state_->waiting_, this);
            wake_.try_receive([](asio::error_code, int) {});
            co_return false;
        }
        co_return fired_;
    }

    // Called by advance() under the clock's lock, for a timer it has taken off the waiting list.
    void fire() { fired_ = true; }
    void ring() { wake_.try_send(asio::error_code{}, 0); }
    steady_time at() const { return at_; }

private:
    using Wake = asio::experimental::concurrent_channel<void(asio::error_code, int)>;
    std::shared_ptr<const State> state_;
    Wake wake_;
    steady_time at_{};
    bool fired_ = false;
};

std::unique_ptr<ClockTimer> ManualClock::State::make_timer(const asio::any_io_executor& executor) const {
    return std::make_unique<Timer>(shared_from_this(), executor);
}

void ManualClock::State::advance(duration d) {
    std::vector<Timer*> due;
    {
        std::lock_guard lock(mu_);
        steady_ += d;
        wall_ += std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if ((*it)->at() <= steady_) {
                (*it)->fire();
                due.push_back(*it);
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        // Rung under the lock: a timer that is taken off the list here cannot be destroyed before
        // its wake-up is sent (its destructor takes the lock too). Ringing only posts.
        for (auto* t : due) t->ring();
    }
}

std::optional<ManualClock::steady_time> ManualClock::State::next_wake() const {
    std::lock_guard lock(mu_);
    if (waiting_.empty()) return std::nullopt;
    return (*std::min_element(waiting_.begin(), waiting_.end(),
                              [](const Timer* a, const Timer* b) { return a->at() < b->at(); }))
        ->at();
}

ManualClock::ManualClock(std::uint64_t unix_ms_start)
    : state_(std::make_shared<State>(static_cast<std::int64_t>(unix_ms_start))) {}

Clock ManualClock::clock() const { return Clock(state_); }
ManualClock::steady_time ManualClock::now() const { return state_->now(); }
std::uint64_t ManualClock::unix_ms() const { return static_cast<std::uint64_t>(state_->wall_ms()); }
void ManualClock::advance(duration d) { state_->advance(d); }
std::size_t ManualClock::sleepers() const { return state_->sleepers(); }
std::optional<ManualClock::steady_time> ManualClock::next_wake() const { return state_->next_wake(); }

}  // namespace korvane
