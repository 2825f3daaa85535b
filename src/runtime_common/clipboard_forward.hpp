#pragma once
// The incoming channel's clipboard messages go, whole and in their order, to the clipboard worker's
// channel. That channel is bounded: while it is full, the messages behind wait in a backlog of their
// own and every other message is still handed on, so a busy clipboard never holds input back. Only
// when the backlog is full too does the reader stop taking from the incoming channel, which then
// slows the peers down instead of losing their messages.
#include <cstddef>
#include <deque>
#include <functional>

#include "net/context.hpp"
#include "util/asio.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"

namespace korvane::runtime_common {

// Clipboard messages held while the clipboard worker's channel is full.
inline constexpr std::size_t kClipboardBacklog = 128;

// Reads the incoming channel until `stop` is raised, the incoming channel is closed and the backlog
// handed over, or the clipboard channel is closed. Clipboard kinds go to `clipboard`; every other
// message to `other`, on the reader's own coroutine.
asio::awaitable<void> forward_incoming(Receiver<net::IncomingMessage>& incoming,
                                       Sender<net::IncomingMessage>& clipboard, CancelReceiver stop,
                                       std::function<void(net::IncomingMessage)> other);

}  // namespace korvane::runtime_common
