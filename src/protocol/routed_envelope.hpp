#pragma once
// Building the relay envelope in which a message travels through the mesh.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/wire_message.hpp"

namespace korvane::protocol {

inline constexpr std::uint8_t kRoutedInitialTtl = 16;

// The first envelope sequence number of a core started at `unix_ms`: the time in the upper bits, the
// low 16 bits 0x0001, so that numbers of a restarted core do not repeat those of its last run.
constexpr std::uint64_t initial_routed_seq(std::uint64_t unix_ms) { return (unix_ms << 16) | 1u; }

// What an envelope needs of the networking context.
struct EnvelopeSource {
    std::string_view local_device_id;
    std::atomic<std::uint64_t>& seq;  // read and incremented once per envelope
    std::uint16_t listen_port = 0;              // 0 while no port is bound: no origin address
    // The local IPv4 address probe; asked each time an envelope with an origin address is built.
    std::function<std::optional<std::array<std::uint8_t, 4>>()> detect_local_ipv4;
};

// Envelope for `message`; an absent target means every machine. The origin address is the probed
// local address (127.0.0.1 when the probe finds none) with the listening port.
Routed make_routed_envelope(const EnvelopeSource& source, const WireMessage& message,
                            std::optional<std::string> target_device_id);

}  // namespace korvane::protocol
