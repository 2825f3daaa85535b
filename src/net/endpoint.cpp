#include "net/endpoint.hpp"

namespace korvane::net {

asio::ip::address to_ip_address(const SocketAddr& addr) {
    if (addr.is_v4()) return asio::ip::address_v4(addr.v4_bytes());
    asio::ip::address_v6::bytes_type bytes{};
    std::copy(addr.ip.begin(), addr.ip.end(), bytes.begin());
    return asio::ip::address_v6(bytes, addr.scope_id);
}

asio::ip::tcp::endpoint to_tcp_endpoint(const SocketAddr& addr) { return {to_ip_address(addr), addr.port}; }

SocketAddr socket_addr_of(const asio::ip::address& ip, std::uint16_t port) {
    if (ip.is_v4()) return SocketAddr::v4(ip.to_v4().to_bytes(), port);
    const auto v6 = ip.to_v6();
    if (v6.is_v4_mapped()) return SocketAddr::v4(asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_bytes(), port);
    std::array<std::uint8_t, 16> bytes{};
    const auto b = v6.to_bytes();
    std::copy(b.begin(), b.end(), bytes.begin());
    return SocketAddr::v6(bytes, port, v6.scope_id());
}

SocketAddr socket_addr_of(const asio::ip::tcp::endpoint& ep) { return socket_addr_of(ep.address(), ep.port()); }

}  // namespace korvane::net
