#pragma once
// The experimental bulk clipboard channel: a second TCP connection to a peer that carries large
// clipboard transfers (above 512 KiB) so that they do not hold up realtime input on the primary
// connection. Only the side that dialled the primary connection dials the bulk connection.
//
// This header holds the per-message decisions (which transfers are large, which queue a message
// goes on); bulk_channel.hpp holds the connection itself.
#include <cstdint>
#include <optional>
#include <string_view>

#include "net/context.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_message.hpp"
#include "util/socket_addr.hpp"

namespace korvane::net {

inline constexpr std::string_view kBulkClipboardVariable = "KORVANE_EXPERIMENTAL_BULK_CLIPBOARD";
// A transfer is large when its size is above this: the same 512 KiB above which a text is low-priority data.
inline constexpr std::uint64_t kBulkTransferThreshold = protocol::kInlineClipTextLimit;
inline constexpr std::size_t kBulkQueueCapacity = 128;

// KORVANE_EXPERIMENTAL_BULK_CLIPBOARD, read at the first call and fixed for the life of the process.
bool bulk_clipboard_enabled();

// Updates the entry's id sets from an outgoing message and tells whether it goes on the bulk channel
// (never while `bulk_enabled` is off; the sets are kept either way). A `Routed` whose payload decodes
// is judged by what it carries. Called under the PeerTable lock.
bool mark_low_priority_transfer(PeerEntry& entry, const protocol::WireMessage& message,
                                bool bulk_enabled = bulk_clipboard_enabled());

// The offer's file sizes added up; the sizes come from peers too, so a sum that would wrap stays at the
// largest value instead.
std::uint64_t clip_files_total(const protocol::ClipFilesOffer& offer);

// Whether sending the message should first open a missing bulk channel. Called under the PeerTable lock.
bool needs_bulk_channel(const PeerEntry& entry, const protocol::WireMessage& message);

struct OutboundSelection {
    enum class Queue { Primary, Bulk };
    Queue queue;
    OutboundSender sender;
};

// The queue for one message to the peer under `addr`, after marking it: none when there is no entry,
// or when the message belongs on a bulk channel that does not exist (logged; the message is dropped
// by the caller rather than sent on the primary connection).
std::optional<OutboundSelection> select_outbound_sender(const SocketAddr& addr, NetContext& context,
                                                        const protocol::WireMessage& message,
                                                        bool bulk_enabled = bulk_clipboard_enabled());

// Forgets the bulk queue of the entry under `addr`, if any.
void drop_bulk_sender(const SocketAddr& addr, NetContext& context);

}  // namespace korvane::net
