#include "util/socket_addr.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace korvane {

SocketAddr SocketAddr::v4(std::array<std::uint8_t, 4> a, std::uint16_t port) {
    SocketAddr s;
    s.family = Family::V4;
    std::memcpy(s.ip.data(), a.data(), 4);
    s.port = port;
    return s;
}

SocketAddr SocketAddr::v6(const std::array<std::uint8_t, 16>& a, std::uint16_t port, std::uint32_t scope_id) {
    SocketAddr s;
    s.family = Family::V6;
    s.ip = a;
    s.port = port;
    s.scope_id = scope_id;
    return s;
}

std::string SocketAddr::ip_string() const {
    char buf[INET6_ADDRSTRLEN] = {};
    if (is_v4()) {
        ::inet_ntop(AF_INET, ip.data(), buf, sizeof buf);
    } else {
        ::inet_ntop(AF_INET6, ip.data(), buf, sizeof buf);
    }
    return buf;
}

std::string SocketAddr::to_string() const {
    if (is_v4()) return ip_string() + ":" + std::to_string(port);
    std::string out = "[" + ip_string();
    if (scope_id != 0) out += "%" + std::to_string(scope_id);
    return out + "]:" + std::to_string(port);
}

namespace {
std::optional<std::uint16_t> parse_port(std::string_view s) {
    if (s.empty() || s.size() > 5) return std::nullopt;
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size() || v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}
}  // namespace

std::optional<SocketAddr> SocketAddr::parse(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        std::string host(text.substr(1, close - 1));
        std::uint32_t scope = 0;
        if (auto pct = host.find('%'); pct != std::string::npos) {
            std::string_view sc(host);
            sc = sc.substr(pct + 1);
            auto [p, ec] = std::from_chars(sc.data(), sc.data() + sc.size(), scope);
            if (ec != std::errc{} || p != sc.data() + sc.size()) return std::nullopt;
            host.resize(pct);
        }
        std::array<std::uint8_t, 16> a{};
        if (::inet_pton(AF_INET6, host.c_str(), a.data()) != 1) return std::nullopt;
        auto port = parse_port(text.substr(close + 2));
        if (!port) return std::nullopt;
        return v6(a, *port, scope);
    }
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string host(text.substr(0, colon));
    std::array<std::uint8_t, 4> a{};
    if (host.find(':') != std::string::npos || ::inet_pton(AF_INET, host.c_str(), a.data()) != 1) return std::nullopt;
    auto port = parse_port(text.substr(colon + 1));
    if (!port) return std::nullopt;
    return v4(a, *port);
}

}  // namespace korvane

std::size_t std::hash<korvane::SocketAddr>::operator()(const korvane::SocketAddr& a) const noexcept {
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&](std::uint8_t b) { h = (h ^ b) * 1099511628211ULL; };
    mix(static_cast<std::uint8_t>(a.family));
    for (auto b : a.ip) mix(b);
    mix(static_cast<std::uint8_t>(a.port));
    mix(static_cast<std::uint8_t>(a.port >> 8));
    for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(a.scope_id >> (8 * i)));
    return static_cast<std::size_t>(h);
}
