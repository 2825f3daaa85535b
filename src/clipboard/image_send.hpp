#pragma once
// The image sender: answers a peer's request for one format of this machine's image offer, from the
// offer's stored bytes (a screenshot) or from the live clipboard (an offer of the poll, refused once the
// clipboard has changed), as ClipImageEncodedStart, 16,384-byte chunks and ClipImageEnd under the
// request's transfer id. Runs on a plain thread of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "clipboard/shared.hpp"
#include "util/time.hpp"
#include "win/clipboard_api.hpp"

namespace korvane::clipboard {

// Image sends report their progress every 8 MiB and at the last chunk.
inline constexpr std::uint64_t kImageSendProgressStep = 8ULL * 1024 * 1024;

struct ImageSendJob {
    std::optional<std::uint32_t> sequence;
    std::optional<ImageSnapshot> snapshot;
    std::shared_ptr<ClipboardShared> shared;  // its image_sends
    OutboundSender outbound;
    std::uint64_t offer_id = 0;
    std::uint64_t transfer_id = 0;
    std::uint8_t format = 0;
};

// The encoded stream; stops at the first message the channel refuses.
void clip_send_encoded_image(OutboundSender& outbound, std::uint64_t transfer, std::uint8_t format,
                             std::span<const std::uint8_t> bytes, const Clock& clock = system_clock());

// Always removes its transfer from `image_sends` before it returns.
void clip_send_image(ImageSendJob job, win::ClipboardApi& api, const Clock& clock = system_clock());

}  // namespace korvane::clipboard
