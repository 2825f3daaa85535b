#include "net/relay.hpp"

#include "logging.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::net {
namespace {
constexpr std::string_view kLogTarget = "korvane::net";
}

asio::awaitable<std::optional<LocalDelivery>> apply_relay_rules(NetContext& context, const SocketAddr& key_addr,
                                                                const protocol::Routed& envelope) {
    if (envelope.origin_device_id == context.device_id) co_return std::nullopt;
    if (!context.routed_seen->insert_if_new(envelope.origin_device_id, envelope.origin_seq,
                                            std::chrono::steady_clock::now(), kRoutedSeenKeep)) {
        co_return std::nullopt;
    }
    auto payload = protocol::message_decode(envelope.payload);
    if (!payload) co_return std::nullopt;
    if (!envelope.target_device_id) {
        if (!protocol::is_relayable(*payload)) {
            logging::warn(kLogTarget, "[net:route] dropping non-relayable broadcast route origin={} seq={} msg={} {}",
                          protocol::log_safe(envelope.origin_device_id), envelope.origin_seq,
                          protocol::message_kind_name(*payload), protocol::payload_detail(*payload));
            co_return std::nullopt;
        }
    } else if (*envelope.target_device_id != context.device_id) {
        co_return std::nullopt;
    }
    co_return LocalDelivery{std::move(*payload), envelope.origin_device_id, envelope.origin_addr.value_or(key_addr)};
}

}  // namespace korvane::net
