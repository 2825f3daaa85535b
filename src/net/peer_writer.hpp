#pragma once
// The writer task of one peer connection. Once the session has sent its first screen information the
// writer is the only code that writes the connection's frames, so frames never interleave. It sends a
// heartbeat at once and every 2 s, writes realtime input before everything else waiting in the queue,
// merges runs of pointer moves so a slow link writes fewer and fresher positions, and gives up on a
// peer that does not take a frame within 8 s (75 s for a large clipboard frame).
//
// When it ends it closes the queue for every sender, shuts down the sending direction of the
// connection and drops the messages it still held; the session notices through the peer closing the
// connection or its own idle rule.
#include <chrono>
#include <cstddef>
#include <memory>

#include "crypto/crypto.hpp"
#include "net/context.hpp"
#include "net/frame.hpp"
#include "net/incoming.hpp"
#include "net/outbound_queue.hpp"
#include "util/asio.hpp"
#include "util/cancel_signal.hpp"
#include "util/socket_addr.hpp"

namespace korvane::net {

inline constexpr std::chrono::seconds kHeartbeatPeriod{2};
inline constexpr std::chrono::seconds kWriteTimeout{8};
inline constexpr std::chrono::seconds kBulkWriteTimeout{75};
// Messages taken from the queue in one pass without waiting.
inline constexpr std::size_t kWriterBatch = 128;

// Runs until the shutdown signal is raised or its sender is gone, the queue is closed and drained, or a
// write fails or times out. `addr` is the peer's key address (logs and trace records).
asio::awaitable<void> peer_writer(FrameWriter writer, SocketAddr addr, CancelReceiver shutdown, OutboundReceiver queue,
                                  std::shared_ptr<ClipboardActivityDeadline> clipboard_activity_deadline,
                                  crypto::Key group_key, OutboundEnv env = {});

// A running writer as its session keeps it, to abort it at the session's teardown.
class PeerWriterTask {
public:
    PeerWriterTask() = default;
    // Ends the writer as if it had ended on its own; safe from any thread, a no-op once it has ended.
    void abort() const;

private:
    friend PeerWriterTask start_peer_writer(asio::any_io_executor, FrameWriter, SocketAddr, CancelReceiver,
                                            OutboundReceiver, std::shared_ptr<ClipboardActivityDeadline>, crypto::Key,
                                            OutboundEnv);
    std::optional<asio::strand<asio::any_io_executor>> strand_;
    std::shared_ptr<asio::cancellation_signal> signal_;
};

// Starts peer_writer on a strand of `executor`; the abort is delivered on that strand.
PeerWriterTask start_peer_writer(asio::any_io_executor executor, FrameWriter writer, SocketAddr addr,
                                 CancelReceiver shutdown, OutboundReceiver queue,
                                 std::shared_ptr<ClipboardActivityDeadline> clipboard_activity_deadline,
                                 crypto::Key group_key, OutboundEnv env = {});

}  // namespace korvane::net
