#pragma once
// The bulk clipboard connection itself: dialling and authenticating it (only the side that dialled the
// primary connection does), and the task that writes the bulk queue's messages to it and hands what it
// reads to the core. A failed write moves the failed message and everything still queued back to the
// primary queue, so what was queued for the peer is not lost with the connection.
//
// The PeerTable lock is held only for the checks, the copies and the sender updates, never across a
// network step.
#include <chrono>
#include <cstdint>
#include <memory>

#include "net/bulk.hpp"
#include "net/context.hpp"
#include "net/frame.hpp"
#include "net/outbound_queue.hpp"
#include "util/asio.hpp"
#include "util/cancel_signal.hpp"

namespace korvane::net {

// Each of the dialling side's steps: connect, hello, BulkAuth, BulkAuthOk.
inline constexpr std::chrono::seconds kBulkStepTimeout{5};
// Every frame the bulk channel writes, whatever its kind.
inline constexpr std::chrono::seconds kBulkChannelWriteTimeout{8};

// "ClipFileChunk batch=1 transfer=2": the kind name and the transfer summary of the bulk log lines.
std::string describe_bulk_message(const protocol::WireMessage& m);

// Queues a message on a bulk queue with the headroom wait and the throttle of low-priority data. When
// the queue turned out to be closed (logged) the message comes back, so that the caller can try a
// fresh channel without having copied it first.
asio::awaitable<std::optional<OutboundMessage>> enqueue_bulk(SocketAddr addr, OutboundSender bulk_sender,
                                                             OutboundMessage message,
                                   OutboundEnv env = {});

// Opens the bulk connection for the peer under `addr` when this side dialled its primary connection
// and it has none yet; failures are logged and leave the primary connection alone.
asio::awaitable<void> connect_bulk_channel(SocketAddr addr, std::shared_ptr<NetContext> context,
                                           OutboundEnv env = {});

struct BulkChannelInputs {
    std::uint64_t number = 0;  // next_bulk_channel_number()
    SocketAddr primary_addr;   // the key of the primary connection's PeerEntry
    FramePair frames;          // after the BulkAuth exchange; frames from here on use group_key
    crypto::Key group_key{};
    OutboundReceiver queue;
    std::shared_ptr<PeerTable> peers;
    Sender<IncomingMessage> incoming;
    CancelReceiver shutdown;
    OutboundEnv env;
};

// The bulk channel task: runs until shutdown, a read or write failure, or its queue or the core's
// incoming channel closes.
asio::awaitable<void> bulk_channel(BulkChannelInputs inputs);

// Starts the task detached on a strand of its own: its reading and its writing run side by side on
// the one connection, and the strand keeps them from touching the socket at the same moment. The
// accepting session hands a verified connection over through this.
void start_bulk_channel(const asio::any_io_executor& executor, BulkChannelInputs inputs);

}  // namespace korvane::net
