#include <fmt/format.h>

#include "logging.hpp"
#include "net/bulk_channel.hpp"
#include "net/log_target.hpp"
#include "net/outbound_queue.hpp"
#include "protocol/traffic.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::net {

namespace {

void log_layout(std::string_view how, const SocketAddr& addr, const protocol::ScreenLayout& m) {
    logging::warn(kLogTarget, "[net:layout] send {} to={} source={} version={} screens={} deleted={} recent={}", how,
                  addr.to_string(), m.layout_source_id, m.layout_version, m.screens.size(), m.deleted.size(),
                  m.recent.size());
}

// Layout sends are logged one line per peer, so that a layout that never arrives can be traced.
void log_layout_send(const SocketAddr& addr, const protocol::WireMessage& message) {
    if (const auto* layout = std::get_if<protocol::ScreenLayout>(&message)) return log_layout("direct", addr, *layout);
    if (!protocol::holds<protocol::Routed>(message)) return;
    auto inner = protocol::routed_payload_message(message);
    if (const auto* layout = inner ? std::get_if<protocol::ScreenLayout>(&*inner) : nullptr) {
        log_layout("routed", addr, *layout);
    }
}

// Whether the message should first open the peer's missing bulk channel.
bool wants_bulk_channel(const SocketAddr& addr, NetContext& ctx, const protocol::WireMessage& message) {
    std::lock_guard lock(ctx.peers->mu);
    auto it = ctx.peers->entries.find(addr);
    return it != ctx.peers->entries.end() && !it->second.bulk_sender && needs_bulk_channel(it->second, message);
}

}  // namespace

asio::awaitable<void> send_to_peer(SocketAddr addr, std::shared_ptr<NetContext> ctx, OutboundMessage message,
                                   OutboundEnv env, bool bulk_enabled) {
    if (message.realtime_input) {
        last_realtime_input_ms.store(env.clock.epoch_ms(), std::memory_order_relaxed);
    } else {
        log_layout_send(addr, message.message);
    }
    if (bulk_enabled && wants_bulk_channel(addr, *ctx, message.message)) co_await connect_bulk_channel(addr, ctx, env);
    auto selected = select_outbound_sender(addr, *ctx, message.message, bulk_enabled);
    if (!selected) co_return;
    if (selected->queue == OutboundSelection::Queue::Primary) {
        co_await send_with_qos(addr, std::move(selected->sender), std::move(message), env);
        co_return;
    }
    // The channel's queue can close between the selection and the enqueue; the message then comes
    // back for one try on a fresh channel.
    auto back = co_await enqueue_bulk(addr, std::move(selected->sender), std::move(message), env);
    if (!back) co_return;
    drop_bulk_sender(addr, *ctx);
    const auto summary = describe_bulk_message(back->message);
    logging::warn(kLogTarget,
                  "[net:bulk] retrying clipboard message on fresh channel after bulk queue closed: addr={} msg={}",
                  addr.to_string(), summary);
    co_await connect_bulk_channel(addr, ctx, env);
    selected = select_outbound_sender(addr, *ctx, back->message, bulk_enabled);
    if (selected && selected->queue == OutboundSelection::Queue::Bulk) {
        if (!co_await enqueue_bulk(addr, std::move(selected->sender), std::move(*back), env)) co_return;
        drop_bulk_sender(addr, *ctx);
    }
    // A clipboard message meant for the bulk channel never takes the primary connection.
    logging::warn(kLogTarget,
                  "[net:bulk] dropping bulk clipboard message instead of falling back to primary realtime channel: "
                  "addr={} msg={}",
                  addr.to_string(), summary);
}

}  // namespace korvane::net
