#pragma once
// UI timers on virtual time: nothing fires until the test moves the time on, and then every timer due
// on the way fires in time order (those due at one instant in the order they were started), with the
// clock standing at the timer's time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "glent_app/ui_timers.hpp"
#include "util/time.hpp"

namespace korvane::test {

class VirtualUiTimers final : public glent_app::UiTimers {
public:
    explicit VirtualUiTimers(ManualClock clock) : clock_(std::move(clock)) {}

    glent_app::TimerHandle single_shot(std::chrono::milliseconds delay, std::function<void()> work) override {
        return add(delay, {}, std::move(work));
    }
    glent_app::TimerHandle repeat(std::chrono::milliseconds interval, std::function<void()> work) override {
        return add(interval, interval, std::move(work));
    }

    void advance(std::chrono::milliseconds d) {
        const auto end = clock_.now() + d;
        for (;;) {
            std::erase_if(timers_, [](const Entry& e) { return e.token->cancelled(); });
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->due <= end && (next == timers_.end() || it->due < next->due ||
                                       (it->due == next->due && it->order < next->order))) {
                    next = it;
                }
            }
            if (next == timers_.end()) break;
            if (next->due > clock_.now()) clock_.advance(next->due - clock_.now());
            auto work = next->work;
            if (next->interval.count() > 0) {
                next->due += next->interval;
                next->order = order_++;
            } else {
                next->token->cancel();
            }
            work();
        }
        if (end > clock_.now()) clock_.advance(end - clock_.now());
    }

    // Timers that have neither fired nor been cancelled.
    std::size_t pending() const {
        std::size_t n = 0;
        for (const auto& e : timers_) n += e.token->cancelled() ? 0 : 1;
        return n;
    }

private:
    struct Entry {
        ManualClock::steady_time due;
        std::chrono::milliseconds interval;
        std::function<void()> work;
        glent_app::TimerHandle token;
        std::uint64_t order;
    };

    glent_app::TimerHandle add(std::chrono::milliseconds delay, std::chrono::milliseconds interval,
                               std::function<void()> work) {
        auto token = std::make_shared<glent_app::TimerToken>();
        timers_.push_back(Entry{clock_.now() + delay, interval, std::move(work), token, order_++});
        return token;
    }

    ManualClock clock_;
    std::vector<Entry> timers_;
    std::uint64_t order_ = 0;
};

}  // namespace korvane::test
