#include "net/bulk_handoff.hpp"

#include "logging.hpp"

namespace korvane::net {

void start_accepted_bulk_channel(AcceptedBulkChannel channel) {
    logging::debug("korvane::net", "[net:bulk] channel={} closed for {} reason=no_bulk_channel_runner",
                   channel.channel, channel.primary_addr.to_string());
    asio::error_code ignored;
    channel.frames.writer.stream()->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    channel.frames.writer.stream()->close(ignored);
    channel.queue.close();
}

}  // namespace korvane::net
