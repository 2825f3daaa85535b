#pragma once
// The bulk-channel steps of sending one message to a directly connected peer, as the routing layer
// takes them: open a missing bulk channel when the message wants one (only while the switch is on),
// then queue the message on the queue that the selection names.
#include <memory>

#include "net/context.hpp"
#include "net/outbound_queue.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"

// The GCC 12 false positive on Asio's coroutine frames (see src/net/outbound_queue.cpp), for the test
// coroutines of every file that includes this one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace korvane::test {

asio::awaitable<void> send_choosing_bulk(SocketAddr addr, std::shared_ptr<net::NetContext> ctx,
                                         protocol::WireMessage message, bool bulk_enabled, net::OutboundEnv env = {});

// A copied file above 512 KiB: its offer, start, three chunks of 200 KiB and its end.
std::vector<protocol::WireMessage> large_file_transfer();

}  // namespace korvane::test
