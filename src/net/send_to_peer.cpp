// TODO(routing): a stand-in that the routing work replaces. Until then every message to a peer takes
// its primary queue; the layout lines and the bulk-channel choice come with that work.
#include "net/outbound_queue.hpp"

namespace korvane::net {

asio::awaitable<void> send_to_peer(SocketAddr addr, std::shared_ptr<NetContext> ctx, OutboundMessage message) {
    if (message.realtime_input) last_realtime_input_ms.store(now_unix_ms(), std::memory_order_relaxed);
    auto sender = clone_primary_sender(*ctx->peers, addr);
    if (!sender) co_return;
    co_await send_with_qos(addr, std::move(*sender), std::move(message));
}

}  // namespace korvane::net
