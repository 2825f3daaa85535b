#pragma once
// Images from peers. An offer is installed on the local clipboard as a delayed-rendering image (the
// OLE thread's data object), so that bytes travel only when a program pastes. The transfer messages
// that come back feed the stream of the paste that waits for them; a transfer no paste waits for is
// buffered, verified, decoded and put on the clipboard directly, with up to three re-requests when a
// check fails.
//
// Every function here runs on the clipboard worker with the receive-state lock held; each takes the
// table locks of ClipboardShared one at a time.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "clipboard/shared.hpp"
#include "protocol/wire_message.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

namespace platform {
class OleClipboardOwner;
}

// A buffered transfer without a chunk for this long is dropped when the next clipboard message passes.
inline constexpr std::chrono::seconds kImageReceiveIdleLimit{120};

using ImageRequests = std::unordered_map<std::uint64_t, ImageRequest>;

// Inserts or replaces the entry; the replaced one back.
std::optional<ImageRequest> insert_image_request(ImageRequests& requests, std::uint64_t transfer_id, ImageRequest request);

void receive_image_offer(const std::shared_ptr<ClipboardShared>& shared, platform::OleClipboardOwner& owner,
                         const protocol::ClipImageOffer& m);
void receive_image_start(ClipboardShared& shared, ClipReceiveState& receive, const protocol::ClipImageStart& m,
                         const Clock& clock);
void receive_image_encoded_start(ClipboardShared& shared, ClipReceiveState& receive,
                                 const protocol::ClipImageEncodedStart& m, const Clock& clock);
void receive_image_chunk(ClipboardShared& shared, ClipReceiveState& receive, const protocol::ClipImageChunk& m,
                         const Clock& clock);
void receive_image_end(ClipboardShared& shared, ClipReceiveState& receive, const protocol::ClipImageEnd& m,
                       const Clock& clock);

// Moves the request to a new transfer id and sends it again, or gives it up after the limit. Nothing
// for offer 0 or format 0.
void retry_image_request(ClipboardShared& shared, std::uint64_t offer_id, std::uint64_t old_transfer, std::uint8_t format,
                         std::string_view reason, const Clock& clock);

// Marks the pixels as the core's own write, then puts them on the clipboard as "PNG" and CF_DIBV5.
void set_clipboard_image(ClipboardShared& shared, std::uint32_t width, std::uint32_t height,
                         std::span<const std::uint8_t> rgba);

// Drops each buffered transfer idle for more than kImageReceiveIdleLimit, with its request entry.
void expire_idle_image_receives(ClipboardShared& shared, ClipReceiveState& receive, const Clock& clock);

}  // namespace korvane::clipboard
