#pragma once
// The senders that answer a peer's request for this machine's offered data. Each runs on a plain
// thread of its own and streams the bytes in 16,384-byte chunks through the clipboard outbound
// channel, which the routing task delivers to the requester only. A full channel blocks the sender
// (the back-pressure); a closed one ends it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clipboard/shared.hpp"
#include "protocol/wire_message.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

inline constexpr std::size_t kClipChunkSize = 16'384;
// A send blocked this long or longer is reported.
inline constexpr std::chrono::milliseconds kQueueSlowThreshold{200};

// Puts one message into the outbound channel, waiting while it is full. Fails (handing the message
// back) only once the channel is closed. For plain threads only: never call it on the runtime.
SendResult<protocol::WireMessage> send_outbound_blocking(OutboundSender& outbound, protocol::WireMessage message);
// The same without waiting: also fails while the channel is full.
SendResult<protocol::WireMessage> try_send_message(OutboundSender& outbound, protocol::WireMessage message);

// Which sender reports a slow or closed queue: the log tags differ, and the file sender's name the file.
enum class QueueReportKind { Text, Image, File };

struct QueueReport {
    QueueReportKind kind = QueueReportKind::Text;
    std::string_view phase;
    std::uint64_t transfer = 0;
    std::uint64_t file = 0;  // the file sender's file id
    std::optional<std::uint32_t> seq{};
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
};

// A blocking send that reports a send that took 200 ms or more and a closed channel; true when the
// channel took the message. No retry.
bool send_with_queue_report(OutboundSender& outbound, protocol::WireMessage message, const QueueReport& report,
                            const Clock& clock = system_clock());

struct TextSendJob {
    std::shared_ptr<const std::string> text;
    OutboundSender outbound;
    std::uint64_t transfer_id = 0;
};

// ClipTextStart, the chunks (seq from 0), ClipTextEnd, all under the request's transfer id; stops at
// the first message the channel refuses.
void clip_send_text(TextSendJob job, const Clock& clock = system_clock());

}  // namespace korvane::clipboard
