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
#include <string_view>

#include "input/inject_item.hpp"
#include "net/context.hpp"
#include "protocol/wire_message.hpp"
#include "screen_layout/model.hpp"
#include "util/asio.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"

namespace korvane::runtime_common {

// Clipboard messages held while the clipboard worker's channel is full.
inline constexpr std::size_t kCoalesceClipboardBacklog = 128;

// Equal device ids when both carry one, else equal socket addresses.
bool same_input_source(const net::IncomingMessage& a, const net::IncomingMessage& b);

// The trace line of one move replaced by a newer one of the same source (only while input tracing is
// on and both are moves). `stage` is "pending", "try_recv", "inject-pending" or "inject-try_recv".
void incoming_coalesce(std::string_view stage, const net::IncomingMessage& dropped, const net::IncomingMessage& kept,
                       bool input_trace);

// A move is replaced by the moves of the same source that directly follow it: first from the front
// of `pending`, then from `rx` without waiting. The first other item ends the scan: it stays at the
// front of `pending` (from `pending`) or goes to its back (from `rx`), so nothing overtakes it. A
// message that is not a move is left alone. `message_of` gives an item's message, null for an item
// that carries none (which ends the scan too).
template <class Item, class MessageOf>
void coalesce_moves(net::IncomingMessage& item, std::deque<Item>& pending, Receiver<Item>& rx,
                    std::string_view pending_stage, std::string_view try_stage, bool input_trace, MessageOf message_of) {
    if (!protocol::holds<protocol::MouseMove>(item.message)) return;
    auto follows = [&](Item& next) -> net::IncomingMessage* {
        net::IncomingMessage* m = message_of(next);
        return m && protocol::holds<protocol::MouseMove>(m->message) && same_input_source(item, *m) ? m : nullptr;
    };
    while (!pending.empty()) {
        net::IncomingMessage* next = follows(pending.front());
        if (!next) return;
        incoming_coalesce(pending_stage, item, *next, input_trace);
        item = std::move(*next);
        pending.pop_front();
    }
    for (;;) {
        auto r = rx.try_receive();
        if (r.status != Receiver<Item>::TryStatus::Item) return;
        net::IncomingMessage* next = follows(*r.value);
        if (!next) {
            pending.push_back(std::move(*r.value));
            return;
        }
        incoming_coalesce(try_stage, item, *next, input_trace);
        item = std::move(*next);
    }
}

inline void coalesce_moves(net::IncomingMessage& item, std::deque<net::IncomingMessage>& pending,
                           Receiver<net::IncomingMessage>& rx, std::string_view pending_stage,
                           std::string_view try_stage, bool input_trace) {
    coalesce_moves(item, pending, rx, pending_stage, try_stage, input_trace,
                   [](net::IncomingMessage& m) { return &m; });
}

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
