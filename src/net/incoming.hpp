#pragma once
// Handing received messages to the core, and the clipboard-activity rule: while large clipboard data
// passes a connection, its reader waits 75 s instead of 8 s for the next frame, because one such frame
// can take that long to cross a slow link.
#include <atomic>
#include <cstdint>
#include <expected>

#include "net/context.hpp"
#include "net/net_clock.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"
#include "util/channel.hpp"

namespace korvane::net {

// Unix milliseconds until which clipboard data counts as active on one connection, 0 for none. Shared
// by the connection's reader and writer; a lost update only shifts the deadline by one message.
using ClipboardActivityDeadline = std::atomic<std::uint64_t>;
inline constexpr std::uint64_t kClipboardActivityMs = 75'000;

// Waits while the channel is full, so a slow core stops the reading of peers instead of losing their
// messages; hands the message back when the channel is closed.
asio::awaitable<std::expected<void, IncomingMessage>> channel_send_incoming(Sender<IncomingMessage>& sender,
                                                                            IncomingMessage message);

// For a bulk-transfer message: the deadline becomes now + 75 s (the largest value when that
// overflows). Other messages leave it alone.
void mark_clipboard_activity(ClipboardActivityDeadline& deadline, const protocol::WireMessage& message,
                             std::uint64_t now_ms = now_unix_ms());
// The same from the flag worked out when the message was queued.
void mark_clipboard_activity(ClipboardActivityDeadline& deadline, const OutboundMessage& message,
                             std::uint64_t now_ms = now_unix_ms());

// True when a deadline is set and `now_ms` has not passed it.
bool clipboard_activity_active(const ClipboardActivityDeadline& deadline, std::uint64_t now_ms = now_unix_ms());

}  // namespace korvane::net
