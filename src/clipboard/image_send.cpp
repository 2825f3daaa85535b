#include "clipboard/image_send.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "clipboard/senders.hpp"
#include "config/debug_text.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"
#include "win/clipboard/clipboard_text.hpp"
#include "win/clipboard/image_formats.hpp"

namespace korvane::clipboard {

namespace {

using platform::encoded_image_format_name;

struct LiveRead {
    enum class Outcome { Data, NoData, Failed } outcome = Outcome::NoData;
    std::vector<std::uint8_t> bytes;
    std::string error;
};

// The requested id's first present format, read from the live clipboard without the backend lock.
LiveRead read_live_image(win::ClipboardApi& api, std::uint8_t format) {
    const auto candidates = platform::available_image_formats(api);
    const bool any = std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) {
        return c.id == format && api.is_clipboard_format_available(c.format);
    });
    if (!any) return {};
    if (!api.open_clipboard(win::WindowHandle{})) {
        return {LiveRead::Outcome::Failed, {}, platform::os_error_text(api.get_last_error())};
    }
    platform::OpenClipboard open(api);
    for (const auto& c : candidates) {
        if (c.id != format || !api.is_clipboard_format_available(c.format)) continue;
        const win::GlobalHandle block = api.get_clipboard_data(c.format);
        if (!block) continue;
        const std::size_t size = api.global_size(block);
        if (size == 0) continue;
        const std::uint8_t* p = api.global_lock(block);
        if (!p) return {LiveRead::Outcome::Failed, {}, platform::os_error_text(api.get_last_error())};
        std::vector<std::uint8_t> bytes(p, p + size);
        api.global_unlock(block);
        logging::info(kClipPlatformLog, "[clip:image] read encoded image format={} clipboard_format={} bytes={}",
                      encoded_image_format_name(format), c.name, bytes.size());
        return {LiveRead::Outcome::Data, std::move(bytes), {}};
    }
    return {};
}

}  // namespace

void clip_send_encoded_image(OutboundSender& outbound, std::uint64_t transfer, std::uint8_t format,
                             std::span<const std::uint8_t> bytes, const Clock& clock) {
    const std::uint64_t size = bytes.size();
    logging::info(kClipLog, "[clip:image] send_encoded_start transfer={} format={} size={}", transfer,
                  encoded_image_format_name(format), size);
    QueueReport report{.kind = QueueReportKind::Image, .phase = "encoded_start", .transfer = transfer, .total = size};
    const protocol::ClipImageEncodedStart start{.id = transfer, .format = format, .size = size, .checksum = fnv1a64(bytes)};
    if (!send_with_queue_report(outbound, start, report, clock)) return;
    report.phase = "chunk";
    std::uint64_t seq = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kClipChunkSize, ++seq) {
        const std::size_t n = std::min(kClipChunkSize, bytes.size() - offset);
        const auto wire_seq = static_cast<std::uint32_t>(std::min<std::uint64_t>(seq, std::numeric_limits<std::uint32_t>::max()));
        report.seq = wire_seq;
        report.sent = offset + n;
        protocol::ClipImageChunk chunk{.id = transfer, .seq = wire_seq,
                                       .data = protocol::Bytes(bytes.begin() + offset, bytes.begin() + offset + n)};
        if (!send_with_queue_report(outbound, std::move(chunk), report, clock)) return;
        if (report.sent == size || report.sent % kImageSendProgressStep == 0) {
            logging::info(kClipLog, "[clip:image] send_progress transfer={} sent={}/{} seq={}", transfer, report.sent,
                          size, wire_seq);
        }
    }
    report.phase = "end";
    report.seq.reset();
    report.sent = size;
    (void)send_with_queue_report(outbound, protocol::ClipImageEnd{.id = transfer}, report, clock);
    logging::info(kClipLog, "[clip:image] send_encoded_end transfer={} format={} sent={}", transfer,
                  encoded_image_format_name(format), size);
}

void clip_send_image(ImageSendJob job, win::ClipboardApi& api, const Clock& clock) {
    const auto name = encoded_image_format_name(job.format);
    logging::info(kClipLog, "[clip:image:lifecycle] send_begin offer={} transfer={} format={}", job.offer_id,
                  job.transfer_id, name);
    auto send = [&](std::span<const std::uint8_t> bytes, std::string_view what) {
        logging::info(kClipLog, "[clip:image] {} offer={} transfer={} format={} bytes={}", what, job.offer_id,
                      job.transfer_id, name, bytes.size());
        clip_send_encoded_image(job.outbound, job.transfer_id, job.format, bytes, clock);
        logging::info(kClipLog, "[clip:image:lifecycle] send_end offer={} transfer={} format={} bytes={}", job.offer_id,
                      job.transfer_id, name, bytes.size());
    };
    if (job.snapshot) {
        if (job.snapshot->format != job.format) {
            logging::warn(kClipLog,
                          "[clip:image] encoded image request format mismatch offer={} transfer={} requested={} stored={}",
                          job.offer_id, job.transfer_id, name, encoded_image_format_name(job.snapshot->format));
        } else {
            send(*job.snapshot->bytes, "send requested encoded image");
        }
    } else if (const std::uint32_t current = api.get_clipboard_sequence_number(); job.sequence && *job.sequence != current) {
        logging::warn(kClipLog,
                      "[clip:image] refusing stale image offer={} transfer={} requested_format={} original_sequence={} "
                      "current_sequence={}",
                      job.offer_id, job.transfer_id, name, config::debug_value(job.sequence),
                      config::debug_value(std::optional<std::uint32_t>(current)));
    } else {
        auto read = read_live_image(api, job.format);
        switch (read.outcome) {
            case LiveRead::Outcome::NoData:
                logging::warn(kClipLog, "[clip:image] requested image data unavailable offer={} transfer={} format={}",
                              job.offer_id, job.transfer_id, name);
                break;
            case LiveRead::Outcome::Failed:
                logging::warn(kClipLog, "[clip:image] failed reading requested image offer={} transfer={} format={}: {}",
                              job.offer_id, job.transfer_id, name, read.error);
                break;
            case LiveRead::Outcome::Data: send(read.bytes, "send requested image"); break;
        }
    }
    std::lock_guard lock(job.shared->image_sends.mu);
    job.shared->image_sends.value.erase(job.transfer_id);
}

}  // namespace korvane::clipboard
