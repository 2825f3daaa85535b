#include <fmt/format.h>

#include "logging.hpp"
#include "net/outbound_queue.hpp"
#include "protocol/traffic.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::net {

namespace {

constexpr std::string_view kLogTarget = "korvane::net";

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

}  // namespace

asio::awaitable<void> send_to_peer(SocketAddr addr, std::shared_ptr<NetContext> ctx, OutboundMessage message,
                                   OutboundEnv env) {
    if (message.realtime_input) {
        last_realtime_input_ms.store(env.clock->unix_ms(), std::memory_order_relaxed);
    } else {
        log_layout_send(addr, message.message);
    }
    // TODO(bulk): the choice between the primary queue and the bulk channel comes with the bulk
    // channel; until then every message takes the primary queue.
    auto sender = clone_primary_sender(*ctx->peers, addr);
    if (!sender) co_return;
    co_await send_with_qos(addr, std::move(*sender), std::move(message), env);
}

}  // namespace korvane::net
