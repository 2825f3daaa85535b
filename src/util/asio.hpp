#pragma once
// The one place that includes standalone Asio, so its configuration macros stay the same everywhere.
#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <utility>

namespace asio {
// Asio 1.22 keeps as_tuple in experimental; later versions have it in asio itself.
using asio::experimental::as_tuple;
}  // namespace asio

namespace korvane {

// Every task on the runtime's pool runs on a strand of its own. Many await a parallel group
// (`a || b`: a channel wait raced against a stop, a timer or another channel, `within`), and Asio
// 1.22 emits a group's cancellation on whichever thread completes the first branch. Without a strand
// the other branch can be completing at that moment on another pool thread, and the two race over
// that branch's cancellation slot: a freed cancellation handler is called (a crash), or the group
// never completes and its task stops for good while the channels behind it fill. On a strand the
// branches, their completions and the cancellation run one after another.
template <class Executor, class Task, class Token>
auto co_spawn_on_strand(const Executor& executor, Task&& task, Token&& token) {
    return asio::co_spawn(asio::make_strand(executor), std::forward<Task>(task), std::forward<Token>(token));
}

}  // namespace korvane
