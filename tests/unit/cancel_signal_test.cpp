#include "util/cancel_signal.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

TEST(CancelSignal, RaisingWakesEveryWaiterAndLaterWaitsCompleteAtOnce) {
    auto [tx, first] = new_cancel_signal();
    EXPECT_FALSE(first.raised());
    auto a = tx.subscribe();
    auto b = tx.subscribe();
    asio::io_context io;
    int woken = 0;
    for (auto* rx : {&a, &b}) {
        asio::co_spawn(io, [&, rx]() -> asio::awaitable<void> {
            co_await rx->changed();
            ++woken;
        }, asio::detached);
    }
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
        asio::steady_timer t(co_await asio::this_coro::executor, 5ms);
        co_await t.async_wait(asio::use_awaitable);
        raise_cancel_signal(tx);
        co_await first.changed();  // already raised
        ++woken;
    }, asio::detached);
    io.run();
    EXPECT_EQ(woken, 3);
    EXPECT_TRUE(a.raised());
}

TEST(CancelSignal, RaiseWithoutReceiversDoesNothing) {
    auto [tx, first] = new_cancel_signal();
    { auto drop = std::move(first); }
    EXPECT_EQ(tx.receiver_count(), 0u);
    raise_cancel_signal(tx);
    EXPECT_FALSE(tx.subscribe().raised());
}

TEST(CancelSignal, AWaitRacedAgainstATimerCanLose) {
    auto [tx, rx] = new_cancel_signal();
    asio::io_context io;
    std::size_t idx = 9;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
        asio::steady_timer t(co_await asio::this_coro::executor, 5ms);
        auto r = co_await (rx.changed() || t.async_wait(asio::use_awaitable));
        idx = r.index();
    }, asio::detached);
    io.run();
    EXPECT_EQ(idx, 1u);
}

}  // namespace
}  // namespace korvane
