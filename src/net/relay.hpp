#pragma once
// What a session does with a received `Routed` envelope: the relay rules that decide whether its
// payload is delivered here and whether it travels on to the other peers.
#include <memory>
#include <optional>
#include <string>

#include "net/context.hpp"
#include "net/outbound_queue.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"

namespace korvane::net {

// A payload to deliver here as if it had come from its origin.
struct LocalDelivery {
    protocol::WireMessage message;
    std::string device_id;  // the envelope's origin
    SocketAddr addr;        // the origin's address when the envelope carries one, else `key_addr`
};

// For an envelope that the connection under `key_addr` delivered: drops what came back to its
// origin, repeats of a pair seen within kRoutedSeenKeep (by the context's `routed_seen_clock`),
// undecodable payloads and untargeted kinds that may not be flooded; forwards a copy with ttl - 1 to
// every other peer when it is for every machine or for another device and its ttl is at least 2;
// answers the payload when this machine is to handle it (no target, or the own device id).
asio::awaitable<std::optional<LocalDelivery>> apply_relay_rules(std::shared_ptr<NetContext> ctx, SocketAddr key_addr,
                                                                protocol::Routed envelope, OutboundEnv env = {});

}  // namespace korvane::net
