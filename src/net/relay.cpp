#include "net/relay.hpp"

#include "logging.hpp"
#include "net/log_target.hpp"
#include "net/routing.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::net {

asio::awaitable<std::optional<LocalDelivery>> apply_relay_rules(std::shared_ptr<NetContext> ctx, SocketAddr key_addr,
                                                                protocol::Routed envelope, OutboundEnv env) {
    if (envelope.origin_device_id == ctx->device_id) co_return std::nullopt;
    if (!ctx->routed_seen->insert_if_new(envelope.origin_device_id, envelope.origin_seq,
                                         ctx->routed_seen_clock.now(), kRoutedSeenKeep)) {
        co_return std::nullopt;
    }
    auto payload = protocol::message_decode(envelope.payload);
    if (!payload) co_return std::nullopt;

    const bool for_every_machine = !envelope.target_device_id.has_value();
    if (for_every_machine && !protocol::is_relayable(*payload)) {
        logging::warn(kLogTarget, "[net:route] dropping non-relayable broadcast route origin={} seq={} msg={} {}",
                      protocol::log_safe(envelope.origin_device_id), envelope.origin_seq,
                      protocol::message_kind_name(*payload), protocol::payload_detail(*payload));
        co_return std::nullopt;
    }
    const bool for_here = for_every_machine || *envelope.target_device_id == ctx->device_id;
    const bool forward = envelope.ttl >= 2 && (for_every_machine || !for_here);
    LocalDelivery delivery{std::move(*payload), envelope.origin_device_id, envelope.origin_addr.value_or(key_addr)};
    if (forward) {
        // Only the ttl changes on the way.
        --envelope.ttl;
        co_await forward_to_other_peers(ctx, key_addr, std::move(envelope), env);
    }
    if (!for_here) co_return std::nullopt;
    co_return delivery;
}

}  // namespace korvane::net
