#include "protocol/routed_envelope.hpp"

namespace korvane::protocol {

Routed make_routed_envelope(const EnvelopeSource& source, const WireMessage& message,
                            std::optional<std::string> target_device_id) {
    Routed r;
    r.origin_device_id = std::string(source.local_device_id);
    r.origin_seq = source.seq.fetch_add(1, std::memory_order_relaxed);
    if (source.listen_port != 0) {
        std::optional<std::array<std::uint8_t, 4>> ip;
        if (source.detect_local_ipv4) ip = source.detect_local_ipv4();
        r.origin_addr = SocketAddr::v4(ip.value_or(std::array<std::uint8_t, 4>{127, 0, 0, 1}), source.listen_port);
    }
    r.ttl = kRoutedInitialTtl;
    r.target_device_id = std::move(target_device_id);
    r.payload = message_encode(message);
    return r;
}

}  // namespace korvane::protocol
