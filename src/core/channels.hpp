#pragma once
// Every channel between the core's threads and tasks, made in one place with its capacity:
//
//   channel               kind and bound    from                                  to
//   events                unbounded         listener and peer sessions            main loop
//   incoming              bounded, 256      peer sessions and bulk channels       incoming coalescer
//   input route           unbounded         input router                          input route thread
//   clipboard to peers    bounded, 256      clipboard poll thread and worker      clipboard routing task
//   clipboard from peers  bounded, 128      incoming coalescer                    clipboard worker
//   inject                unbounded         incoming coalescer, main loop         injection worker
//   shutdown signal       latest value      main loop's shutdown                  listener, sessions, writers
//
// The run function hands each end to the part that uses it; an end whose part is not built yet stays
// in this record, which keeps its channel open.
#include <cstddef>

#include "input/inject_item.hpp"
#include "input/route_item.hpp"
#include "net/context.hpp"
#include "protocol/wire_message.hpp"
#include "util/channel.hpp"

namespace korvane::core {

inline constexpr std::size_t kIncomingCapacity = net::kIncomingQueueCapacity;
inline constexpr std::size_t kClipboardToPeersCapacity = 256;
inline constexpr std::size_t kClipboardFromPeersCapacity = 128;

template <class T>
struct ChannelEnds {
    Sender<T> tx;
    Receiver<T> rx;
};

struct CoreChannels {
    net::NetChannelEnds net;  // the senders of events and incoming, and the shutdown signal
    Receiver<net::NetEvent> events;
    Receiver<net::IncomingMessage> incoming;
    ChannelEnds<input::InputRouteItem> input_route;
    ChannelEnds<protocol::WireMessage> clipboard_to_peers;
    ChannelEnds<net::IncomingMessage> clipboard_from_peers;
    ChannelEnds<input::InjectItem> inject;
};

CoreChannels make_core_channels();

}  // namespace korvane::core
