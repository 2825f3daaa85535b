#include "clipboard/text_receive.hpp"

#include <algorithm>
#include <limits>

#include "clipboard/ids.hpp"
#include "clipboard/senders.hpp"
#include "clipboard/signatures.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"
#include "util/progress.hpp"
#include "util/utf8.hpp"

namespace korvane::clipboard {

namespace {

// Removes the receive record of a transfer and hands it over.
std::optional<TextReceive> take_receive(ClipboardShared& shared, std::uint64_t id) {
    std::lock_guard lock(shared.text_receives.mu);
    auto node = shared.text_receives.value.extract(id);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
}

}  // namespace

void place_clipboard_text(ClipboardShared& shared, std::string_view text) {
    // Marked only once the clipboard is ours: a poll that is reading the previous text under the
    // backend lock must still compare it with that text's signature, not with this one's.
    auto backend = lock_clipboard_backend(shared);
    mark_remote_write(shared, text_signature(text));
    if (auto st = backend->set_text(text); !st) {
        logging::warn(kClipLog, "Failed to set clipboard text: {}", st.error().text);
    }
}

void receive_clip_text(ClipboardShared& shared, const protocol::ClipText& m) { place_clipboard_text(shared, m.data); }

void receive_text_offer(ClipboardShared& shared, const protocol::ClipTextOffer& m, const Clock& clock) {
    const std::uint64_t transfer = next_clipboard_id(clock);
    {
        std::lock_guard lock(shared.text_requests.mu);
        insert_text_request(shared.text_requests.value, transfer, m.offer_id, 0);
    }
    logging::info(kClipLog, "[clip:text] offer_received offer={} transfer={} size={} checksum={}", m.offer_id,
                  transfer, m.size, m.checksum);
    request_text_offer(shared, m.offer_id, transfer);
}

void receive_text_start(ClipboardShared& shared, const protocol::ClipTextStart& m, const Clock& clock) {
    std::uint64_t offer_id = 0;
    {
        std::lock_guard lock(shared.text_requests.mu);
        if (auto it = shared.text_requests.value.find(m.id); it != shared.text_requests.value.end()) {
            offer_id = it->second.offer_id;
        }
    }
    {
        std::lock_guard lock(shared.text_receives.mu);
        shared.text_receives.value.insert_or_assign(m.id, TextReceive{.offer_id = offer_id,
                                                                      .size = m.size,
                                                                      .checksum = m.checksum,
                                                                      .next_progress = kProgressStep,
                                                                      .last_activity = clock.now()});
    }
    logging::info(kClipLog, "[clip:text] recv_start offer={} transfer={} size={}", offer_id, m.id, m.size);
}

void receive_text_chunk(ClipboardShared& shared, const protocol::ClipTextChunk& m, const Clock& clock) {
    std::optional<TextReceive> overrun;
    {
        std::lock_guard lock(shared.text_receives.mu);
        auto it = shared.text_receives.value.find(m.id);
        if (it == shared.text_receives.value.end()) return;
        TextReceive& r = it->second;
        const std::uint64_t received = saturating_add(r.received, m.data.size());
        // A peer that sends more than it announced would otherwise grow this record without bound;
        // the transfer can no longer verify, so it fails now rather than at its end.
        if (received > r.size) {
            overrun = std::move(r);
            overrun->received = received;
            shared.text_receives.value.erase(it);
        } else {
            r.chunks.push_back(TextChunk{.seq = m.seq, .data = m.data});
            r.received = received;
            r.last_activity = clock.now();
            if (progress_mark_due(r.received, r.size, r.next_progress, kProgressStep)) {
                logging::info(kClipLog, "[clip:text] recv_progress transfer={} received={}/{} seq={}", m.id, r.received,
                              r.size, m.seq);
            }
        }
    }
    if (!overrun) return;
    logging::warn(kClipLog, "[clip:text] transfer overrun transfer={} expected_size={} received={}", m.id, overrun->size,
                  overrun->received);
    retry_text_request(shared, overrun->offer_id, m.id, "checksum or size mismatch", clock);
}

void receive_text_end(ClipboardShared& shared, const protocol::ClipTextEnd& m, const Clock& clock) {
    auto record = take_receive(shared, m.id);
    if (!record) return;
    const protocol::Bytes bytes = assemble_chunks(record->chunks);
    const std::uint64_t actual = fnv1a64(bytes);
    if (bytes.size() != record->size || actual != record->checksum) {
        logging::warn(kClipLog,
                      "[clip:text] transfer mismatch transfer={} expected_size={} actual_size={} expected_checksum={} "
                      "actual_checksum={}",
                      m.id, record->size, bytes.size(), record->checksum, actual);
        retry_text_request(shared, record->offer_id, m.id, "checksum or size mismatch", clock);
        return;
    }
    if (const std::size_t valid = utf8_valid_up_to(bytes.data(), bytes.size()); valid != bytes.size()) {
        logging::warn(kClipLog, "[clip:text] invalid utf8 transfer={}: invalid utf-8 sequence from index {}", m.id,
                      valid);
        retry_text_request(shared, record->offer_id, m.id, "invalid utf8", clock);
        return;
    }
    {
        std::lock_guard lock(shared.text_requests.mu);
        (void)take_text_request(shared.text_requests.value, m.id);
    }
    place_clipboard_text(shared, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    logging::info(kClipLog, "[clip:text] recv_end transfer={} ok", m.id);
}

void request_text_offer(ClipboardShared& shared, std::uint64_t offer_id, std::uint64_t transfer_id) {
    auto outbound = outbound_sender(shared);
    if (!outbound) {
        logging::warn(kClipLog, "[clip:text] cannot request offer={}: outbound channel missing", offer_id);
        return;
    }
    if (!send_outbound_blocking(*outbound, protocol::ClipTextRequest{.offer_id = offer_id, .transfer_id = transfer_id})
             .queued()) {
        logging::warn(kClipLog, "[clip:text] request channel closed offer={}", offer_id);
    }
}

void retry_text_request(ClipboardShared& shared, std::uint64_t offer_id, std::uint64_t old_transfer,
                        std::string_view reason, const Clock& clock) {
    if (offer_id == 0) return;
    std::uint8_t retries = 1;
    std::uint64_t fresh = 0;
    {
        std::lock_guard lock(shared.text_requests.mu);
        if (auto old = take_text_request(shared.text_requests.value, old_transfer)) {
            retries = old->retries == std::numeric_limits<std::uint8_t>::max() ? old->retries : old->retries + 1;
        }
        if (retries <= kTransferRetryLimit) {
            fresh = next_clipboard_id(clock);
            insert_text_request(shared.text_requests.value, fresh, offer_id, retries);
        }
    }
    if (retries > kTransferRetryLimit) {
        logging::warn(kClipLog, "[clip:text] failed offer={} transfer={} after {} retries reason={}", offer_id,
                      old_transfer, kTransferRetryLimit, reason);
        return;
    }
    logging::warn(kClipLog, "[clip:text] retry offer={} old_transfer={} new_transfer={} retry={}/{} reason={}", offer_id,
                  old_transfer, fresh, retries, kTransferRetryLimit, reason);
    request_text_offer(shared, offer_id, fresh);
}

std::optional<TextRequest> take_text_request(TextRequests& requests, std::uint64_t transfer_id) {
    auto node = requests.extract(transfer_id);
    if (node.empty()) return std::nullopt;
    return node.mapped();
}

void insert_text_request(TextRequests& requests, std::uint64_t transfer_id, std::uint64_t offer_id,
                         std::uint8_t retries) {
    requests.insert_or_assign(transfer_id, TextRequest{.offer_id = offer_id, .retries = retries});
}

protocol::Bytes assemble_chunks(std::vector<TextChunk>& chunks) {
    std::stable_sort(chunks.begin(), chunks.end(), [](const TextChunk& a, const TextChunk& b) { return a.seq < b.seq; });
    std::size_t total = 0;
    for (const auto& c : chunks) total += c.data.size();
    protocol::Bytes out;
    out.reserve(total);
    for (auto& c : chunks) {
        out.insert(out.end(), c.data.begin(), c.data.end());
        protocol::Bytes().swap(c.data);
    }
    return out;
}

void expire_idle_text_receives(ClipboardShared& shared, const Clock& clock) {
    struct Dropped {
        std::uint64_t transfer;
        TextReceive record;
    };
    std::vector<Dropped> dropped;
    const auto now = clock.now();
    {
        std::lock_guard lock(shared.text_receives.mu);
        for (auto it = shared.text_receives.value.begin(); it != shared.text_receives.value.end();) {
            if (now - it->second.last_activity > kTextReceiveIdleLimit) {
                dropped.push_back({it->first, std::move(it->second)});
                it = shared.text_receives.value.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (dropped.empty()) return;
    {
        std::lock_guard lock(shared.text_requests.mu);
        for (const auto& d : dropped) shared.text_requests.value.erase(d.transfer);
    }
    for (const auto& d : dropped) {
        logging::warn(kClipLog, "[clip:text] dropping stalled transfer={} offer={} received={}/{}", d.transfer,
                      d.record.offer_id, d.record.received, d.record.size);
    }
}

}  // namespace korvane::clipboard
