#pragma once
// An IPv4 or IPv6 socket address in our own terms, shared by the stored records, the wire messages and
// the networking code (which converts it to and from Asio endpoints).
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct SocketAddr {
    enum class Family : std::uint8_t { V4, V6 };
    Family family = Family::V4;
    // Network order; an IPv4 address uses the first 4 bytes, the rest stay zero.
    std::array<std::uint8_t, 16> ip{};
    std::uint16_t port = 0;
    // IPv6 only; neither the stored-record nor the wire encoding carries these.
    std::uint32_t flowinfo = 0;
    std::uint32_t scope_id = 0;

    static SocketAddr v4(std::array<std::uint8_t, 4> a, std::uint16_t port);
    static SocketAddr v6(const std::array<std::uint8_t, 16>& a, std::uint16_t port, std::uint32_t scope_id = 0);

    bool is_v4() const { return family == Family::V4; }
    bool is_v6() const { return family == Family::V6; }
    std::array<std::uint8_t, 4> v4_bytes() const { return {ip[0], ip[1], ip[2], ip[3]}; }

    // "192.168.1.5:19877", "[fe80::1%3]:19877".
    std::string to_string() const;
    // The address alone, without the port: "192.168.1.5", "fe80::1".
    std::string ip_string() const;

    // Parses "a.b.c.d:port" or "[v6]:port" (with an optional "%scope" number); none on anything else.
    static std::optional<SocketAddr> parse(std::string_view text);

    friend bool operator==(const SocketAddr&, const SocketAddr&) = default;
    friend auto operator<=>(const SocketAddr&, const SocketAddr&) = default;
};

}  // namespace korvane

template <>
struct std::hash<korvane::SocketAddr> {
    std::size_t operator()(const korvane::SocketAddr& a) const noexcept;
};
