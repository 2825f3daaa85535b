#include "net/bulk_handoff.hpp"

#include "net/bulk_channel.hpp"

namespace korvane::net {

void start_accepted_bulk_channel(AcceptedBulkChannel channel) {
    const auto executor = channel.context->executor;
    BulkChannelInputs in{.number = channel.channel,
                         .primary_addr = channel.primary_addr,
                         .frames = std::move(channel.frames),
                         .group_key = channel.group_key,
                         .queue = std::move(channel.queue),
                         .peers = channel.context->peers,
                         .incoming = channel.context->incoming,
                         .shutdown = std::move(channel.shutdown),
                         .env = {}};
    start_bulk_channel(executor, std::move(in));
}

}  // namespace korvane::net
