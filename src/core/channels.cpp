#include "core/channels.hpp"

namespace korvane::core {

namespace {
template <class T>
ChannelEnds<T> channel_of(std::size_t capacity) {
    auto [tx, rx] = make_channel<T>(capacity);
    return {std::move(tx), std::move(rx)};
}
}  // namespace

CoreChannels make_core_channels() {
    CoreChannels c;
    auto [events_tx, events_rx] = make_channel<net::NetEvent>(kUnbounded);
    auto [incoming_tx, incoming_rx] = make_channel<net::IncomingMessage>(kIncomingCapacity);
    // The first receiving end of the signal is dropped at once; tasks subscribe from the sending end.
    c.net = {std::move(events_tx), std::move(incoming_tx), new_cancel_signal().first};
    c.events = std::move(events_rx);
    c.incoming = std::move(incoming_rx);
    c.input_route = channel_of<input::InputRouteItem>(kUnbounded);
    c.clipboard_to_peers = channel_of<protocol::WireMessage>(kClipboardToPeersCapacity);
    c.clipboard_from_peers = channel_of<net::IncomingMessage>(kClipboardFromPeersCapacity);
    c.inject = channel_of<input::InjectItem>(kUnbounded);
    return c;
}

}  // namespace korvane::core
