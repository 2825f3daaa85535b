#pragma once
// What a session does with a received `Routed` envelope: the relay rules that decide whether its
// payload is delivered here and whether it travels on.
#include <optional>
#include <string>

#include "net/context.hpp"
#include "protocol/wire_message.hpp"

namespace korvane::net {

// A payload to deliver here as if it had come from its origin.
struct LocalDelivery {
    protocol::WireMessage message;
    std::string device_id;  // the envelope's origin
    SocketAddr addr;        // the origin's address when the envelope carries one, else `key_addr`
};

// Drops envelopes that came back to their origin, repeats of a pair seen within kRoutedSeenKeep,
// undecodable payloads and untargeted envelopes of a kind that may not be flooded; answers the payload
// when it is meant for this machine (no target, or the own device id).
// Forwarding to the other peers belongs to the routing code and is not wired here yet: an envelope
// for another device is dropped.
asio::awaitable<std::optional<LocalDelivery>> apply_relay_rules(NetContext& context, const SocketAddr& key_addr,
                                                                const protocol::Routed& envelope);

}  // namespace korvane::net
