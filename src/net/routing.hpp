#pragma once
// Sending through the mesh. Peers need not all be connected to each other: a message for a device
// that is not a direct neighbour travels in a `Routed` envelope through the peers that are, and a
// message for every machine is flooded the same way. Every core relays each envelope it has not seen
// within the last 120 s, until its ttl runs out (relay.hpp).
//
// None of these report failure to the caller; losses are logged where they happen. The PeerTable lock
// is held only to look up an entry, copy the keys or clone senders, never while waiting for room.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/context.hpp"
#include "net/outbound_queue.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"
#include "util/socket_addr.hpp"

namespace korvane::net {

// An envelope from this core: the next sequence number, this machine's address with the bound listen
// port as the origin, ttl 16; an absent target means every machine.
protocol::Routed make_envelope(NetContext& ctx, const protocol::WireMessage& message,
                               std::optional<std::string> target_device_id);

// To the peer under `addr` when it is connected and is the target (or no target is named); else, with
// a target, in an envelope through every connected peer; else dropped (logged at debug level).
asio::awaitable<void> route_message(SocketAddr addr, std::shared_ptr<NetContext> ctx,
                                    std::optional<std::string> target_device_id, protocol::WireMessage message,
                                    OutboundEnv env = {});

// To every machine, always in an envelope, so that neighbours relay it and recognise repeats. Only the
// kinds that may travel without a target; others are dropped with a warning.
asio::awaitable<void> broadcast_message(std::shared_ptr<NetContext> ctx, protocol::WireMessage message,
                                        OutboundEnv env = {});

// send_to_peer for every connected peer in turn, over the keys as they were when it started.
asio::awaitable<void> send_to_all_peers(std::shared_ptr<NetContext> ctx, protocol::WireMessage message,
                                        OutboundEnv env = {});

// The envelope on the primary queue of every peer except the one it came from.
asio::awaitable<void> forward_to_other_peers(std::shared_ptr<NetContext> ctx, SocketAddr source,
                                             protocol::Routed envelope, OutboundEnv env = {});

}  // namespace korvane::net
