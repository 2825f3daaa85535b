#pragma once
// Where an accepted, authenticated bulk connection leaves the peer session for the bulk-channel code.
#include <cstdint>
#include <memory>

#include "net/context.hpp"
#include "net/frame.hpp"

namespace korvane::net {

struct AcceptedBulkChannel {
    std::uint64_t channel = 0;
    SocketAddr primary_addr;  // key of the primary connection the channel belongs to
    SocketAddr socket_addr;   // the bulk connection's remote address
    FramePair frames;         // both halves, counters already past the authentication exchange
    OutboundReceiver queue;   // its sender is the entry's `bulk_sender`
    Key group_key{};
    std::shared_ptr<NetContext> context;
    CancelReceiver shutdown;
};

// Takes over the connection: the bulk channel task runs on it from here.
void start_accepted_bulk_channel(AcceptedBulkChannel channel);

}  // namespace korvane::net
