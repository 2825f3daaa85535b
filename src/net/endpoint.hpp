#pragma once
// Conversions between our SocketAddr and Asio's addresses and endpoints.
#include <cstdint>

#include "util/asio.hpp"
#include "util/socket_addr.hpp"

namespace korvane::net {

asio::ip::address to_ip_address(const SocketAddr& addr);
asio::ip::tcp::endpoint to_tcp_endpoint(const SocketAddr& addr);
// An IPv4-mapped IPv6 address becomes the IPv4 address it carries.
SocketAddr socket_addr_of(const asio::ip::address& ip, std::uint16_t port);
SocketAddr socket_addr_of(const asio::ip::tcp::endpoint& ep);

}  // namespace korvane::net
