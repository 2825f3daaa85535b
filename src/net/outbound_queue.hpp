#pragma once
// Putting messages on a peer's outbound queue (128 slots) by their traffic class. A pointer move never
// waits: a newer one follows soon. Other input and control messages wait briefly for a slot. Bulk
// clipboard data only enters a queue that still keeps room for input, and is paced while the user is
// typing or moving the pointer, so input never queues behind a file transfer.
//
// The PeerTable lock is held only to clone a sender, never while waiting for room.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "net/bulk.hpp"
#include "net/context.hpp"
#include "net/net_clock.hpp"
#include "protocol/trace_switches.hpp"
#include "util/asio.hpp"
#include "util/channel.hpp"
#include "util/socket_addr.hpp"

namespace korvane::net {

// Longest wait for a slot for input other than a plain pointer move, and for control messages.
inline constexpr std::chrono::milliseconds kQueueSpaceWait{50};
// Low-priority data is queued only while at least this many of the 128 slots are free.
inline constexpr std::size_t kBulkHeadroomSlots = 81;
inline constexpr std::chrono::milliseconds kHeadroomPollStep{5};
inline constexpr std::chrono::milliseconds kHeadroomFirstReport{500};
inline constexpr std::chrono::milliseconds kHeadroomReportEvery{1000};
// Low-priority data is delayed while realtime input is at most this old.
inline constexpr std::uint64_t kThrottleInputWindowMs = 900;
inline constexpr std::chrono::milliseconds kThrottleDelay{8};
// At most one throttle line per this interval, across every connection.
inline constexpr std::uint64_t kThrottleLogEveryMs = 3000;

// Unix milliseconds at which realtime input was last handed to a peer; 0 until the first. Plain
// stores and loads: a lost update only moves throttling by one message.
inline std::atomic<std::uint64_t> last_realtime_input_ms{0};
// Unix milliseconds of the last throttle line; advanced by compare-and-swap so concurrent throttles
// write one line.
inline std::atomic<std::uint64_t> last_throttle_log_ms{0};

// The clock and trace switches that the queue operations and the writer use: the process's own by
// default; tests bring a virtual clock and switches of their choice.
struct OutboundEnv {
    Clock clock;
    protocol::TraceSwitches trace = protocol::trace_switches();
};

// Queues without waiting: queued, or full or closed with the message handed back (a handed-back
// message that is not kept is released by going out of scope).
SendResult<OutboundMessage> try_queue_message(OutboundSender& sender, OutboundMessage message);

// The entry point for one message to the peer registered under `addr`. Realtime input is queued here
// on the primary queue (a pointer move dropped at once when the queue is full, other input after at
// most 50 ms); everything else goes to send_to_peer. Failures are logged, never returned.
asio::awaitable<void> send_to_peer_queue(SocketAddr addr, std::shared_ptr<NetContext> ctx, OutboundMessage message,
                                         OutboundEnv env = {});

// Queues one message on the given primary queue by its class.
asio::awaitable<void> send_with_qos(SocketAddr addr, OutboundSender sender, OutboundMessage message,
                                    OutboundEnv env = {});

// Waits in 5 ms steps, without limit, until at least 81 slots are free, queues the message and then
// paces it with qos_throttle. Nothing when queued; the message handed back when the queue is closed.
asio::awaitable<std::optional<OutboundMessage>> bulk_wait_headroom(SocketAddr addr, OutboundSender sender,
                                                                   OutboundMessage message, OutboundEnv env = {});

// Delays low-priority data by 8 ms while realtime input is at most 900 ms old. `message` is held by
// reference: await the call in the expression that makes it.
asio::awaitable<void> qos_throttle(SocketAddr addr, const OutboundMessage& message, OutboundEnv env = {});

// Sends one message on the direct connection to `addr`: the primary queue, or the bulk channel for a
// large clipboard transfer while `bulk_enabled` is on (opening the channel first when it is missing);
// a missing entry drops it silently. Realtime input stamps the time of the last input; a layout is
// logged per peer (send_to_peer.cpp).
asio::awaitable<void> send_to_peer(SocketAddr addr, std::shared_ptr<NetContext> ctx, OutboundMessage message,
                                   OutboundEnv env = {}, bool bulk_enabled = bulk_clipboard_enabled());

}  // namespace korvane::net
