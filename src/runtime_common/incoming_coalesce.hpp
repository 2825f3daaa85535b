#pragma once
// The incoming coalescer: the one reader of the incoming channel. Bursts of pointer moves from one
// source shrink to their newest position, input from peers this machine deleted is dropped, input
// goes to the injection worker and clipboard traffic to the clipboard worker.
//
// The clipboard worker's channel is bounded and a large paste can keep it full for a while: the
// clipboard messages then wait in a backlog of their own, in their order, and input from every peer
// still reaches the injection worker. Only when that backlog is full too does the coalescer stop
// reading, which slows the peers down instead of losing their messages.
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>

#include "input/incoming_moves.hpp"
#include "input/inject_item.hpp"
#include "net/context.hpp"
#include "screen_layout/model.hpp"
#include "util/asio.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"

namespace korvane::runtime_common {

// Clipboard messages held while the clipboard worker's channel is full.
inline constexpr std::size_t kCoalesceClipboardBacklog = 128;

// The layout holds a `deleted` entry stamped by this machine that matches the sender.
bool sender_deleted_here(const screen_layout::ScreenLayout& layout, const net::IncomingMessage& item);

struct CoalescerLinks {
    Sender<input::InjectItem> inject;
    Sender<net::IncomingMessage> clipboard;
    // The deleted-peer check over the core's shared layout; it takes the layout's lock briefly.
    std::function<bool(const net::IncomingMessage&)> deleted_peer;
    bool input_trace = false;
};

// The task body. Ends when `stop` is raised, the incoming channel is closed (after the clipboard
// backlog went out), the injection worker is gone, or the clipboard worker's channel is closed.
asio::awaitable<void> coalesce_incoming_input(Receiver<net::IncomingMessage> incoming, CoalescerLinks links,
                                              CancelReceiver stop);

class IncomingCoalescer final : public CorePart {
public:
    IncomingCoalescer(const asio::any_io_executor& executor, Receiver<net::IncomingMessage> incoming,
                      CoalescerLinks links, std::function<void(std::exception_ptr)> on_error);

    void request_stop() override { task_.request_stop(); }
    bool finished() const override { return task_.finished(); }

private:
    PartTask task_;
};

}  // namespace korvane::runtime_common
