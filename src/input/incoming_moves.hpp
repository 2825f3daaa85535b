#pragma once
// Bursts of pointer moves that peers sent, shrunk to their newest position per source: the incoming
// coalescer does it on the incoming channel, the injection worker once more on its own channel.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "net/context.hpp"
#include "protocol/wire_message.hpp"
#include "util/channel.hpp"

namespace korvane::input {

// The frame number in decimal, "-" when absent.
std::string format_optional_frame(const std::optional<std::uint32_t>& frame);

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

}  // namespace korvane::input
