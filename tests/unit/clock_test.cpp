#include "util/time.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "net_test_support.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// One re-armed timer, as the peer writer's watchdog uses it: each wait ends true at its expiry or false
// when cancelled, re-armed, or when the waiting task itself is cancelled, and no wake-up meant for one
// wait may end a later one.
TEST(ManualClockTimer, EachWaitEndsOnceForItsOwnReason) {
    asio::io_context io;
    ManualClock clock;
    const Clock c = clock;
    auto timer = c.make_timer(io.get_executor());
    std::vector<bool> results;
    auto wait = [&] {
        asio::co_spawn(io, [&]() -> asio::awaitable<void> { results.push_back(co_await timer->wait()); },
                       asio::detached);
        test::run_ready(io);
    };

    timer->expires_at(clock.now() + 10ms);
    wait();
    EXPECT_EQ(clock.next_wake(), clock.now() + 10ms);
    clock.advance(9ms);
    test::run_ready(io);
    EXPECT_TRUE(results.empty());
    clock.advance(1ms);
    test::run_ready(io);
    EXPECT_EQ(results, std::vector<bool>{true});

    timer->expires_at(clock.now() + 10ms);
    wait();
    timer->cancel();
    test::run_ready(io);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_EQ(clock.sleepers(), 0u);

    // A cancel with no wait in progress is not kept for the next wait.
    timer->cancel();
    timer->expires_at(clock.now() + 5ms);
    wait();
    EXPECT_EQ(results.size(), 2u);
    clock.advance(5ms);
    test::run_ready(io);
    EXPECT_EQ(results, (std::vector<bool>{true, false, true}));

    // An expiry already passed ends the wait at once.
    timer->expires_at(clock.now() - 1ms);
    wait();
    EXPECT_EQ(results.size(), 4u);
    EXPECT_TRUE(results.back());
}

TEST(ManualClockTimer, ASleepRacedAndLostLeavesNoSleeperBehind) {
    asio::io_context io;
    ManualClock clock;
    const Clock c = clock;
    std::optional<std::size_t> winner;
    asio::co_spawn(io,
                   [&]() -> asio::awaitable<void> {
                       using namespace asio::experimental::awaitable_operators;
                       auto r = co_await (c.sleep_for(1s) || c.sleep_for(2s));
                       winner = r.index();
                   },
                   asio::detached);
    test::run_ready(io);
    EXPECT_EQ(clock.sleepers(), 2u);
    test::run_for(io, clock, 1s);
    EXPECT_EQ(winner, 0u);
    EXPECT_EQ(clock.sleepers(), 0u);
}

// Copies share one time; the wall clock's two rules differ only before the epoch.
TEST(Clock, CopiesShareTheManualTimeAndTheWallReadings) {
    ManualClock manual(5000);
    const Clock a = manual;
    const Clock b = a;
    manual.advance(250ms);
    EXPECT_EQ(a.now(), b.now());
    EXPECT_EQ(b.unix_ms(), 5250u);
    EXPECT_EQ(b.epoch_ms(), 5250u);
    ManualClock at_epoch(0);
    EXPECT_EQ(Clock(at_epoch).unix_ms(), 1u);
    EXPECT_EQ(Clock(at_epoch).epoch_ms(), 0u);
}

}  // namespace
}  // namespace korvane
