#include "util/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace korvane {
namespace {

using namespace std::chrono_literals;

template <class F>
void run_coro(F&& f) {
    asio::io_context io;
    std::exception_ptr err;
    asio::co_spawn(io, std::forward<F>(f)(), [&](std::exception_ptr e) { err = e; });
    io.run();
    if (err) std::rethrow_exception(err);
}

TEST(Channel, TrySendReportsFullAndClosedAndHandsTheValueBack) {
    auto [tx, rx] = make_channel<int>(2);
    EXPECT_EQ(tx.free_capacity(), 2u);
    EXPECT_TRUE(tx.try_send(1).queued());
    EXPECT_TRUE(tx.try_send(2).queued());
    auto full = tx.try_send(3);
    EXPECT_EQ(full.status, SendStatus::Full);
    EXPECT_EQ(full.value, 3);
    EXPECT_EQ(tx.free_capacity(), 0u);
    rx.close();
    auto closed = tx.try_send(4);
    EXPECT_EQ(closed.status, SendStatus::Closed);
    EXPECT_EQ(closed.value, 4);
    // Items queued before the close are still delivered, in order.
    EXPECT_EQ(rx.try_receive().value, 1);
    EXPECT_EQ(rx.try_receive().value, 2);
    EXPECT_EQ(rx.try_receive().status, Receiver<int>::TryStatus::Closed);
}

TEST(Channel, ReceiverSeesTheEndOnceEverySenderIsGone) {
    auto [tx, rx] = make_channel<int>(4);
    auto tx2 = tx;
    tx.try_send(7);
    { auto drop = std::move(tx); }
    EXPECT_EQ(rx.try_receive().value, 7);
    EXPECT_EQ(rx.try_receive().status, Receiver<int>::TryStatus::Empty);
    { auto drop = std::move(tx2); }
    EXPECT_EQ(rx.try_receive().status, Receiver<int>::TryStatus::Closed);
}

TEST(Channel, AsyncSendWaitsForRoomAndTimesOut) {
    auto [tx, rx] = make_channel<int>(1);
    tx.try_send(1);
    run_coro([&]() -> asio::awaitable<void> {
        auto r = co_await tx.send(2, 20ms);
        EXPECT_EQ(r.status, SendStatus::Full);
        EXPECT_EQ(r.value, 2);
        // A slot freed by the receiver from another thread wakes the waiting sender.
        std::thread t([&] {
            std::this_thread::sleep_for(5ms);
            rx.try_receive();
        });
        auto r2 = co_await tx.send(3, 5s);
        t.join();
        EXPECT_TRUE(r2.queued());
    });
    EXPECT_EQ(rx.try_receive().value, 3);
}

TEST(Channel, AsyncReceiveAndBlockingSendAcrossThreads) {
    auto [tx, rx] = make_channel<int>(8);
    constexpr int kPerThread = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([tx = tx, p]() mutable {
            for (int i = 0; i < kPerThread; ++i) tx.send_blocking(p * kPerThread + i);
        });
    }
    { auto drop = std::move(tx); }
    std::vector<int> last(3, -1);
    int total = 0;
    run_coro([&]() -> asio::awaitable<void> {
        while (auto v = co_await rx.receive()) {
            int p = *v / kPerThread;
            EXPECT_GT(*v, last[p]);  // each sender's items stay in order
            last[p] = *v;
            ++total;
        }
    });
    for (auto& t : producers) t.join();
    EXPECT_EQ(total, 3 * kPerThread);
}

TEST(Channel, WaitReadyRacedAgainstATimerLosesNoItem) {
    using namespace asio::experimental::awaitable_operators;
    auto [tx, rx] = make_channel<int>(4);
    run_coro([&]() -> asio::awaitable<void> {
        auto ex = co_await asio::this_coro::executor;
        asio::steady_timer t(ex, 5ms);
        auto which = co_await (rx.wait_ready() || t.async_wait(asio::use_awaitable));
        EXPECT_EQ(which.index(), 1u);
        tx.try_send(9);
        asio::steady_timer t2(ex, 5s);
        auto which2 = co_await (rx.wait_ready() || t2.async_wait(asio::use_awaitable));
        EXPECT_EQ(which2.index(), 0u);
    });
    EXPECT_EQ(rx.try_receive().value, 9);
}

// One kept waiter serves every wait: a wait cancelled by a race it lost, and a wake-up that raced that
// cancellation, must leave the next wait waiting for a real item; an interrupt made while no one waits
// ends the next wait once.
TEST(Channel, ReusedWaiterAfterLostRacesAndInterrupts) {
    run_coro([]() -> asio::awaitable<void> {
        using namespace asio::experimental::awaitable_operators;
        auto [tx, rx] = make_channel<int>(4);
        Receiver<int>::Waiter waiter;
        auto ex = co_await asio::this_coro::executor;
        for (int round = 0; round < 3; ++round) {
            asio::steady_timer t(ex, 1ms);
            auto lost = co_await (rx.wait_ready(waiter) || t.async_wait(asio::use_awaitable));
            EXPECT_EQ(lost.index(), 1u);
        }
        rx.interrupt();
        co_await rx.wait_ready(waiter);  // at once: the interrupt was kept
        EXPECT_EQ(rx.try_receive().status, Receiver<int>::TryStatus::Empty);
        asio::steady_timer t(ex, 5s);
        asio::steady_timer sender(ex, 1ms);
        sender.async_wait([&tx](asio::error_code) { tx.try_send(7); });
        auto woke = co_await (rx.wait_ready(waiter) || t.async_wait(asio::use_awaitable));
        EXPECT_EQ(woke.index(), 0u);
        EXPECT_EQ(rx.try_receive().value, 7);
    });
}

TEST(Channel, BlockingReceiveTimesOut) {
    auto [tx, rx] = make_channel<int>(kUnbounded);
    bool timed_out = false;
    EXPECT_FALSE(rx.receive_blocking(5ms, &timed_out));
    EXPECT_TRUE(timed_out);
    tx.try_send(5);
    EXPECT_EQ(rx.receive_blocking(5ms, &timed_out), 5);
    EXPECT_FALSE(timed_out);
}

TEST(Channel, WaitingForSpaceQueuesNothingAndCanLoseARace) {
    using namespace asio::experimental::awaitable_operators;
    auto [tx, rx] = make_channel<int>(1);
    tx.try_send(1);
    run_coro([&]() -> asio::awaitable<void> {
        // The timer wins: nothing was queued on the loser's behalf.
        asio::steady_timer t(co_await asio::this_coro::executor, 2ms);
        auto r = co_await (tx.wait_space() || t.async_wait(asio::use_awaitable));
        EXPECT_EQ(r.index(), 1u);
        EXPECT_EQ(rx.size(), 1u);
        // A freed slot ends the wait; a closed channel ends it at once.
        EXPECT_EQ(rx.try_receive().value, 1);
        co_await tx.wait_space();
        tx.try_send(2);
        rx.close();
        co_await tx.wait_space();
        EXPECT_EQ(tx.try_send(3).status, SendStatus::Closed);
    });
}

}  // namespace
}  // namespace korvane
