#include "net/routing.hpp"

#include <vector>

#include "logging.hpp"
#include "net/log_target.hpp"
#include "protocol/routed_envelope.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::net {

namespace {

// A target that names no device is no target.
bool names_device(const std::optional<std::string>& target) { return target && !target->empty(); }

}  // namespace

protocol::Routed make_envelope(NetContext& ctx, const protocol::WireMessage& message,
                               std::optional<std::string> target_device_id) {
    protocol::EnvelopeSource source{ctx.device_id, ctx.routed_seq, ctx.bound_listen_port.load(), ctx.local_ipv4};
    return protocol::make_routed_envelope(source, message, std::move(target_device_id));
}

asio::awaitable<void> route_message(SocketAddr addr, std::shared_ptr<NetContext> ctx,
                                    std::optional<std::string> target_device_id, protocol::WireMessage message,
                                    OutboundEnv env) {
    std::optional<std::string> peer_device;
    {
        std::lock_guard lock(ctx->peers->mu);
        if (auto it = ctx->peers->entries.find(addr); it != ctx->peers->entries.end()) peer_device = it->second.device_id;
    }
    if (peer_device && (!names_device(target_device_id) || *target_device_id == *peer_device)) {
        OutboundMessage direct(std::move(message));
        if (direct.realtime_input) co_await send_to_peer_queue(addr, std::move(ctx), std::move(direct), env);
        else co_await send_to_peer(addr, std::move(ctx), std::move(direct), env);
        co_return;
    }
    if (names_device(target_device_id)) {
        // Whichever neighbours are connected carry it on, the peer at `addr` among them if it is one.
        protocol::Routed envelope = make_envelope(*ctx, message, std::move(target_device_id));
        co_await send_to_all_peers(std::move(ctx), std::move(envelope), env);
        co_return;
    }
    logging::debug(kLogTarget,
                   "[net:route] dropping targeted message because peer is unavailable and target device is unknown: "
                   "addr={} msg={} {}",
                   addr.to_string(), protocol::message_kind_name(message), protocol::transfer_summary(message));
}

asio::awaitable<void> broadcast_message(std::shared_ptr<NetContext> ctx, protocol::WireMessage message,
                                        OutboundEnv env) {
    if (!protocol::is_relayable(message)) {
        logging::warn(kLogTarget, "[net:route] dropping non-relayable broadcast msg={} {}",
                      protocol::message_kind_name(message), protocol::transfer_summary(message));
        co_return;
    }
    protocol::Routed envelope = make_envelope(*ctx, message, std::nullopt);
    co_await send_to_all_peers(std::move(ctx), std::move(envelope), env);
}

asio::awaitable<void> send_to_all_peers(std::shared_ptr<NetContext> ctx, protocol::WireMessage message,
                                        OutboundEnv env) {
    std::vector<SocketAddr> keys;
    {
        std::lock_guard lock(ctx->peers->mu);
        keys.reserve(ctx->peers->entries.size());
        for (const auto& [key, entry] : ctx->peers->entries) keys.push_back(key);
    }
    // Classified once; every peer gets a copy.
    const OutboundMessage classified(std::move(message));
    for (const auto& key : keys) co_await send_to_peer(key, ctx, classified, env);
}

asio::awaitable<void> forward_to_other_peers(std::shared_ptr<NetContext> ctx, SocketAddr source,
                                             protocol::Routed envelope, OutboundEnv env) {
    std::vector<std::pair<SocketAddr, OutboundSender>> targets;
    {
        std::lock_guard lock(ctx->peers->mu);
        PeerIterator it = ctx->peers->entries.cbegin();
        while (auto next = peer_table_next_other(*ctx->peers, it, source)) targets.push_back(std::move(*next));
    }
    // Relays always take the primary queues, never a bulk channel.
    const OutboundMessage classified{protocol::WireMessage(std::move(envelope))};
    for (auto& [key, sender] : targets) co_await send_with_qos(key, std::move(sender), classified, env);
}

}  // namespace korvane::net
