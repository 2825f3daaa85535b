#include "clipboard/image_receive.hpp"

#include <limits>

#include "clipboard/ids.hpp"
#include "clipboard/image_codec.hpp"
#include "clipboard/senders.hpp"
#include "clipboard/signatures.hpp"
#include "clipboard/text_receive.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"
#include "util/overloaded.hpp"
#include "util/progress.hpp"
#include "win/clipboard/image_formats.hpp"
#include "win/clipboard/ole_thread.hpp"

namespace korvane::clipboard {

namespace {

using platform::encoded_image_format_name;

std::optional<ImageRequest> lookup_request(ClipboardShared& shared, std::uint64_t transfer) {
    std::lock_guard lock(shared.image_requests.mu);
    auto it = shared.image_requests.value.find(transfer);
    if (it == shared.image_requests.value.end()) return std::nullopt;
    return it->second;
}

void forget_request(ClipboardShared& shared, std::uint64_t transfer) {
    std::lock_guard lock(shared.image_requests.mu);
    shared.image_requests.value.erase(transfer);
}

ReceiveStreamPtr stream_of(ClipboardShared& shared, std::uint64_t transfer) {
    std::lock_guard lock(shared.image_streams.mu);
    auto it = shared.image_streams.value.find(transfer);
    return it == shared.image_streams.value.end() ? nullptr : it->second;
}

void place_decoded(ClipboardShared& shared, std::uint8_t format, const protocol::Bytes& bytes) {
    DecodeResult decoded = decode_clip_image(format, bytes);
    std::visit(Overloaded{
                   [&](RgbaImage& image) {
                       logging::info(kClipLog,
                                     "Clipboard encoded image decoded on receiver: format={} -> {}x{} ({} bytes)",
                                     encoded_image_format_name(format), image.width, image.height, image.rgba.size());
                       set_clipboard_image(shared, image.width, image.height, image.rgba);
                   },
                   [&](DecodeFailed& f) {
                       logging::warn(kClipLog, "Failed to decode remote clipboard image format={}: {}",
                                     encoded_image_format_name(format), f.text);
                   },
                   [&](DecodeUnsupported&) {
                       logging::warn(kClipLog, "Clipboard encoded image ignored: unsupported format={}",
                                     encoded_image_format_name(format));
                   },
               },
               decoded);
}

}  // namespace

std::optional<ImageRequest> insert_image_request(ImageRequests& requests, std::uint64_t transfer_id, ImageRequest request) {
    std::optional<ImageRequest> replaced;
    if (auto it = requests.find(transfer_id); it != requests.end()) replaced = it->second;
    requests.insert_or_assign(transfer_id, request);
    return replaced;
}

void receive_image_offer(const std::shared_ptr<ClipboardShared>& shared, platform::OleClipboardOwner& owner,
                         const protocol::ClipImageOffer& m) {
    if (m.formats.empty()) return;
    // Only the next tick is held back: the installation's change is known by its sequence number, and
    // a signature of the format ids would also hold back later local images in the same formats.
    shared->skip_next_poll.store(true);
    auto outbound = outbound_sender(*shared);
    if (!outbound) {
        logging::warn(kClipLog, "Cannot set delayed clipboard image: outbound channel missing");
        return;
    }
    Status posted;
    if (auto window = owner.ensure_clipboard_owner_window(); !window) posted = std::unexpected(window.error());
    if (posted) {
        posted = owner.post_image_offer(std::make_unique<platform::VirtualImageOffer>(platform::VirtualImageOffer{
            .formats = {m.formats.begin(), m.formats.end()},
            .outbound = std::move(*outbound),
            .shared = shared,
            .offer_id = m.offer_id,
        }));
    }
    if (!posted) {
        logging::warn(kClipLog, "Failed to set delayed clipboard image offer: {}", posted.error().text);
        return;
    }
    logging::info(kClipLog, "[clip:image] remote image promise set offer={} formats={}; content waits for paste request",
                  m.offer_id, platform::format_id_list({m.formats.begin(), m.formats.end()}));
}

void receive_image_start(ClipboardShared& shared, ClipReceiveState& receive, const protocol::ClipImageStart& m,
                         const Clock& clock) {
    const auto request = lookup_request(shared, m.id);
    // The pixels are placed as width x height x 4 bytes: a size that says otherwise could never be
    // placed, and would let the buffer grow to whatever the peer claims.
    const auto expected = rgba_length(m.width, m.height);
    if (!expected || *expected != m.size) {
        logging::warn(kClipLog, "[clip:image] refusing raw image transfer={} {}x{} with size={}", m.id, m.width, m.height,
                      m.size);
        receive.image_receives.erase(m.id);
        return;
    }
    receive.image_receives.insert_or_assign(m.id, ImageReceive{.offer_id = request ? request->offer_id : 0,
                                                               .size = m.size,
                                                               .checksum = m.checksum,
                                                               .next_progress = kProgressStep,
                                                               .encoded = false,
                                                               .width = m.width,
                                                               .height = m.height,
                                                               .format = request ? request->format : std::uint8_t{0},
                                                               .last_activity = clock.now()});
    logging::info(kClipLog, "Clipboard image transfer start: {}x{} ({} bytes)", m.width, m.height, m.size);
}

void receive_image_encoded_start(ClipboardShared& shared, ClipReceiveState& receive,
                                 const protocol::ClipImageEncodedStart& m, const Clock& clock) {
    const auto request = lookup_request(shared, m.id);
    if (auto stream = stream_of(shared, m.id)) {
        stream->reset(m.size, m.checksum);
        logging::info(kClipLog, "[clip:image] recv_stream_start transfer={} format={} size={}", m.id,
                      encoded_image_format_name(m.format), m.size);
        return;
    }
    receive.image_receives.insert_or_assign(m.id, ImageReceive{.offer_id = request ? request->offer_id : 0,
                                                               .size = m.size,
                                                               .checksum = m.checksum,
                                                               .next_progress = kProgressStep,
                                                               .encoded = true,
                                                               .encoded_format = m.format,
                                                               .format = m.format,
                                                               .last_activity = clock.now()});
    logging::info(kClipLog, "Clipboard encoded image transfer start: format={} ({} bytes)",
                  encoded_image_format_name(m.format), m.size);
}

void receive_image_chunk(ClipboardShared& shared, ClipReceiveState& receive, const protocol::ClipImageChunk& m,
                         const Clock& clock) {
    if (auto stream = stream_of(shared, m.id)) {
        (void)stream->push(m.seq, m.data);
        return;
    }
    auto it = receive.image_receives.find(m.id);
    if (it == receive.image_receives.end()) return;
    ImageReceive& r = it->second;
    const std::uint64_t received = saturating_add(r.received, m.data.size());
    // More than announced can no longer verify; failing now keeps a lying peer from growing the buffer.
    if (received > r.size) {
        const ImageReceive failed = std::move(r);
        receive.image_receives.erase(it);
        logging::warn(kClipLog, "Clipboard image size mismatch: expected {}, got {}", failed.size, received);
        retry_image_request(shared, failed.offer_id, m.id, failed.format, "size mismatch", clock);
        return;
    }
    r.chunks.push_back(TextChunk{.seq = m.seq, .data = m.data});
    r.received = received;
    r.last_activity = clock.now();
    if (progress_mark_due(r.received, r.size, r.next_progress, kProgressStep)) {
        logging::info(kClipLog, "[clip:image] recv_progress transfer={} received={}/{} seq={}", m.id, r.received, r.size,
                      m.seq);
    }
}

void receive_image_end(ClipboardShared& shared, ClipReceiveState& receive, const protocol::ClipImageEnd& m,
                       const Clock& clock) {
    ReceiveStreamPtr stream;
    {
        std::lock_guard lock(shared.image_streams.mu);
        if (auto node = shared.image_streams.value.extract(m.id); !node.empty()) stream = std::move(node.mapped());
    }
    if (stream) {
        if (stream->finish()) {
            logging::info(kClipLog, "[clip:image] recv_stream_end transfer={} ok", m.id);
        } else {
            logging::warn(kClipLog, "[clip:image] recv_stream_end transfer={} failed", m.id);
        }
        forget_request(shared, m.id);
        return;
    }
    auto node = receive.image_receives.extract(m.id);
    if (node.empty()) return;
    ImageReceive r = std::move(node.mapped());
    const protocol::Bytes bytes = assemble_chunks(r.chunks);
    if (bytes.size() != r.size) {
        logging::warn(kClipLog, "Clipboard image size mismatch: expected {}, got {}", r.size, bytes.size());
        retry_image_request(shared, r.offer_id, m.id, r.format, "size mismatch", clock);
        return;
    }
    if (const auto actual = fnv1a64(bytes); actual != r.checksum) {
        logging::warn(kClipLog, "Clipboard image checksum mismatch: expected {}, got {}", r.checksum, actual);
        retry_image_request(shared, r.offer_id, m.id, r.format, "checksum mismatch", clock);
        return;
    }
    forget_request(shared, m.id);
    if (!r.encoded) {
        set_clipboard_image(shared, r.width, r.height, bytes);
        return;
    }
    place_decoded(shared, r.encoded_format, bytes);
}

void retry_image_request(ClipboardShared& shared, std::uint64_t offer_id, std::uint64_t old_transfer, std::uint8_t format,
                         std::string_view reason, const Clock& clock) {
    if (offer_id == 0 || format == 0) return;
    std::uint8_t retries = 1;
    std::uint64_t fresh = 0;
    {
        std::lock_guard lock(shared.image_requests.mu);
        if (auto node = shared.image_requests.value.extract(old_transfer); !node.empty()) {
            const std::uint8_t old = node.mapped().retries;
            retries = old == std::numeric_limits<std::uint8_t>::max() ? old : old + 1;
        }
        if (retries <= kTransferRetryLimit) {
            fresh = next_clipboard_id(clock);
            (void)insert_image_request(shared.image_requests.value, fresh,
                                       ImageRequest{.offer_id = offer_id, .format = format, .retries = retries});
        }
    }
    if (retries > kTransferRetryLimit) {
        logging::warn(kClipLog, "[clip:image] failed offer={} transfer={} format={} after {} retries reason={}", offer_id,
                      old_transfer, encoded_image_format_name(format), kTransferRetryLimit, reason);
        return;
    }
    logging::warn(kClipLog, "[clip:image] retry offer={} old_transfer={} new_transfer={} format={} retry={}/{} reason={}",
                  offer_id, old_transfer, fresh, encoded_image_format_name(format), retries, kTransferRetryLimit, reason);
    auto outbound = outbound_sender(shared);
    if (!outbound) {
        logging::warn(kClipLog, "[clip:image] cannot request offer={}: outbound channel missing", offer_id);
        return;
    }
    if (!send_outbound_blocking(*outbound,
                                protocol::ClipImageRequest{.offer_id = offer_id, .transfer_id = fresh, .format = format})
             .queued()) {
        logging::warn(kClipLog, "[clip:image] request channel closed offer={}", offer_id);
    }
}

void set_clipboard_image(ClipboardShared& shared, std::uint32_t width, std::uint32_t height,
                         std::span<const std::uint8_t> rgba) {
    // Marked once the clipboard is ours, as for text: a poll reading under the backend lock still
    // compares what it read with the previous write's signature.
    auto backend = lock_clipboard_backend(shared);
    mark_remote_write(shared, image_pixels_signature(width, height, rgba));
    auto written = backend->set_image(width, height, rgba);
    if (!written) {
        logging::warn(kClipLog, "Failed to set clipboard image");
        return;
    }
    shared.image_write_sequence.store(*written);
}

void expire_idle_image_receives(ClipboardShared& shared, ClipReceiveState& receive, const Clock& clock) {
    const auto now = clock.now();
    for (auto it = receive.image_receives.begin(); it != receive.image_receives.end();) {
        if (now - it->second.last_activity <= kImageReceiveIdleLimit) {
            ++it;
            continue;
        }
        logging::warn(kClipLog, "[clip:image] dropping stalled transfer={} offer={} received={}/{}", it->first,
                      it->second.offer_id, it->second.received, it->second.size);
        forget_request(shared, it->first);
        it = receive.image_receives.erase(it);
    }
}

}  // namespace korvane::clipboard
