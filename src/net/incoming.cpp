#include "net/incoming.hpp"

#include "protocol/traffic.hpp"

// GCC 12 takes the frame allocation of Asio's coroutines (aligned_alloc inside the frame's own operator
// new) and the matching class operator delete for a mismatched pair, depending on what it inlines; the
// warning is a known false positive of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace korvane::net {

namespace {
void extend(ClipboardActivityDeadline& deadline, std::uint64_t now_ms) {
    deadline.store(saturating_add(now_ms, kClipboardActivityMs), std::memory_order_relaxed);
}
}  // namespace

asio::awaitable<std::expected<void, IncomingMessage>> channel_send_incoming(Sender<IncomingMessage>& sender,
                                                                            IncomingMessage message) {
    auto r = co_await sender.send(std::move(message));
    if (r.queued()) co_return std::expected<void, IncomingMessage>{};
    co_return std::unexpected(std::move(*r.value));
}

void mark_clipboard_activity(ClipboardActivityDeadline& deadline, const protocol::WireMessage& message,
                             std::uint64_t now_ms) {
    if (protocol::is_bulk_transfer_message(message)) extend(deadline, now_ms);
}

void mark_clipboard_activity(ClipboardActivityDeadline& deadline, const OutboundMessage& message,
                             std::uint64_t now_ms) {
    if (message.bulk_transfer) extend(deadline, now_ms);
}

bool clipboard_activity_active(const ClipboardActivityDeadline& deadline, std::uint64_t now_ms) {
    const auto d = deadline.load(std::memory_order_relaxed);
    return d != 0 && d >= now_ms;
}

}  // namespace korvane::net
