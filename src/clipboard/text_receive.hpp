#pragma once
// Text from peers onto the local clipboard. Inline text (ClipText) is placed at once; an offered text
// is requested at once under a new transfer id, its chunks are collected, and at its end the size,
// the FNV-1a-64 checksum and the UTF-8 are checked before it is placed. A failed check re-requests the
// offer under a new transfer id, at most three times.
//
// Every function here runs on the clipboard worker with the receive-state lock held; each takes the
// table locks of ClipboardShared one at a time.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "clipboard/shared.hpp"
#include "protocol/wire_message.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

// Re-requests of one offer before it is given up.
inline constexpr std::uint8_t kTransferRetryLimit = 3;
// Received bytes between two progress records.
inline constexpr std::uint64_t kProgressStep = 8ULL * 1024 * 1024;
// A transfer that has had no chunk for this long is dropped when the next clipboard message passes.
inline constexpr std::chrono::seconds kTextReceiveIdleLimit{120};

using TextRequests = std::unordered_map<std::uint64_t, TextRequest>;

// Marks the text as the core's own write, then sets it as the clipboard's Unicode text.
void place_clipboard_text(ClipboardShared& shared, std::string_view text);

void receive_clip_text(ClipboardShared& shared, const protocol::ClipText& m);
void receive_text_offer(ClipboardShared& shared, const protocol::ClipTextOffer& m, const Clock& clock);
void receive_text_start(ClipboardShared& shared, const protocol::ClipTextStart& m, const Clock& clock);
void receive_text_chunk(ClipboardShared& shared, const protocol::ClipTextChunk& m, const Clock& clock);
void receive_text_end(ClipboardShared& shared, const protocol::ClipTextEnd& m, const Clock& clock);

// ClipTextRequest for the offer under the transfer id, by a blocking send.
void request_text_offer(ClipboardShared& shared, std::uint64_t offer_id, std::uint64_t transfer_id);
// Moves the request to a new transfer id and sends it again, or gives the offer up after the limit.
// Nothing for offer 0 (a transfer this machine did not ask for).
void retry_text_request(ClipboardShared& shared, std::uint64_t offer_id, std::uint64_t old_transfer,
                        std::string_view reason, const Clock& clock);

std::optional<TextRequest> take_text_request(TextRequests& requests, std::uint64_t transfer_id);
void insert_text_request(TextRequests& requests, std::uint64_t transfer_id, std::uint64_t offer_id,
                         std::uint8_t retries);

// The chunks' data in seq order (stable for equal seq), in one buffer; the chunks are emptied.
protocol::Bytes assemble_chunks(std::vector<TextChunk>& chunks);

// Drops each transfer idle for more than kTextReceiveIdleLimit, with its request entry.
void expire_idle_text_receives(ClipboardShared& shared, const Clock& clock);

}  // namespace korvane::clipboard
