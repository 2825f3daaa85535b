#include "clipboard/senders.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "config/debug_text.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"

namespace korvane::clipboard {

SendResult<protocol::WireMessage> send_outbound_blocking(OutboundSender& outbound, protocol::WireMessage message) {
    return outbound.send_blocking(std::move(message));
}

SendResult<protocol::WireMessage> try_send_message(OutboundSender& outbound, protocol::WireMessage message) {
    return outbound.try_send(std::move(message));
}

bool send_with_queue_report(OutboundSender& outbound, protocol::WireMessage message, const QueueReport& r,
                            const Clock& clock) {
    const auto started = clock.now();
    const bool taken = send_outbound_blocking(outbound, std::move(message)).queued();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
    const std::string_view tag = r.kind == QueueReportKind::Text    ? "text"
                                 : r.kind == QueueReportKind::Image ? "image"
                                                                    : "send";
    // Only the file sender names the file.
    const std::string file = r.kind == QueueReportKind::File ? fmt::format(" file={}", r.file) : std::string();
    if (elapsed >= kQueueSlowThreshold) {
        logging::warn(kClipLog, "[clip:{}:queue_slow] phase={} transfer={}{} seq={} progress={}/{} elapsed_ms={}", tag,
                      r.phase, r.transfer, file, config::debug_value(r.seq), r.sent, r.total, elapsed.count());
    }
    if (!taken) {
        logging::warn(kClipLog, "[clip:{}:queue_closed] phase={} transfer={}{} seq={} progress={}/{}", tag, r.phase,
                      r.transfer, file, config::debug_value(r.seq), r.sent, r.total);
    }
    return taken;
}

void clip_send_text(TextSendJob job, const Clock& clock) {
    const std::string& text = *job.text;
    const std::uint64_t id = job.transfer_id;
    const std::uint64_t size = text.size();
    logging::info(kClipLog, "[clip:text] send_start transfer={} size={}", id, size);
    const protocol::ClipTextStart start{.id = id, .size = size, .checksum = fnv1a64(text)};
    QueueReport report{.kind = QueueReportKind::Text, .phase = "start", .transfer = id, .total = size};
    if (!send_with_queue_report(job.outbound, start, report, clock)) return;

    report.phase = "chunk";
    std::uint64_t seq = 0;
    for (std::size_t offset = 0; offset < text.size(); offset += kClipChunkSize, ++seq) {
        const std::size_t n = std::min(kClipChunkSize, text.size() - offset);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + offset);
        const auto wire_seq = static_cast<std::uint32_t>(std::min<std::uint64_t>(seq, std::numeric_limits<std::uint32_t>::max()));
        report.seq = wire_seq;
        report.sent = offset + n;
        protocol::ClipTextChunk chunk{.id = id, .seq = wire_seq, .data = protocol::Bytes(bytes, bytes + n)};
        if (!send_with_queue_report(job.outbound, std::move(chunk), report, clock)) return;
    }

    report.phase = "end";
    report.seq.reset();
    report.sent = size;
    (void)send_with_queue_report(job.outbound, protocol::ClipTextEnd{.id = id}, report, clock);
    logging::info(kClipLog, "[clip:text] send_end transfer={} sent={}", id, size);
}

}  // namespace korvane::clipboard
