#pragma once
// Bounding one awaited operation by a time limit: the operation is abandoned when the limit passes
// first. Only for operations whose partial progress does not matter once they are abandoned (a
// connect, the hello, one authentication message); the session's read loop keeps its own watch.
#include <chrono>
#include <optional>
#include <utility>

#include "net/net_clock.hpp"
#include "util/asio.hpp"

namespace korvane::net {

// The operation's result, or none when `limit` passed first.
template <class T>
asio::awaitable<std::optional<T>> within(std::chrono::steady_clock::duration limit, asio::awaitable<T> op) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto r = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
    if (r.index() == 0) co_return std::move(std::get<0>(r));
    co_return std::nullopt;
}

// False when `limit` passed first.
inline asio::awaitable<bool> within(std::chrono::steady_clock::duration limit, asio::awaitable<void> op) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto r = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
    co_return r.index() == 0;
}

// The same on a Clock, so that tests can let the limit pass on a manual clock.
template <class T>
asio::awaitable<std::optional<T>> within(Clock clock, std::chrono::steady_clock::duration limit,
                                         asio::awaitable<T> op) {
    using namespace asio::experimental::awaitable_operators;
    auto r = co_await (std::move(op) || clock.sleep_until(clock.now() + limit));
    if (r.index() == 0) co_return std::move(std::get<0>(r));
    co_return std::nullopt;
}

}  // namespace korvane::net
