#include "discovery/udp_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane::discovery {

namespace {

sockaddr_in to_sockaddr(const std::array<std::uint8_t, 4>& ip, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr, ip.data(), 4);
    return sa;
}

SocketAddr from_sockaddr(const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET6) {
        const auto& s6 = reinterpret_cast<const sockaddr_in6&>(ss);
        std::array<std::uint8_t, 16> ip{};
        std::memcpy(ip.data(), &s6.sin6_addr, 16);
        return SocketAddr::v6(ip, ntohs(s6.sin6_port), s6.sin6_scope_id);
    }
    const auto& s4 = reinterpret_cast<const sockaddr_in&>(ss);
    std::array<std::uint8_t, 4> ip{};
    std::memcpy(ip.data(), &s4.sin_addr, 4);
    return SocketAddr::v4(ip, ntohs(s4.sin_port));
}

Status errno_status(const char* what) { return fail(Error::from_errno(what, errno)); }

template <class T>
Status set_option(int fd, int level, int name, const T& value, const char* what) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) return errno_status(what);
    return {};
}

}  // namespace

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

Result<UdpSocket> UdpSocket::bind(std::array<std::uint8_t, 4> ip, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(Error::from_errno("udp socket", errno));
    UdpSocket s(fd);
    auto sa = to_sockaddr(ip, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        return fail(Error::from_errno("bind " + SocketAddr::v4(ip, port).to_string(), errno));
    }
    return s;
}

Status UdpSocket::allow_broadcast() { return set_option(fd_, SOL_SOCKET, SO_BROADCAST, int{1}, "broadcast"); }

Status UdpSocket::set_multicast_ttl(int ttl) {
    return set_option(fd_, IPPROTO_IP, IP_MULTICAST_TTL, ttl, "multicast time-to-live");
}

Status UdpSocket::join_multicast(std::array<std::uint8_t, 4> group) {
    ip_mreq m{};
    std::memcpy(&m.imr_multiaddr, group.data(), 4);
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    return set_option(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, m, "join multicast group");
}

Status UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return set_option(fd_, SOL_SOCKET, SO_RCVTIMEO, tv, "receive time-out");
}

Status UdpSocket::connect(const SocketAddr& to) {
    if (!to.is_v4()) return fail("not an IPv4 address");
    auto sa = to_sockaddr(to.v4_bytes(), to.port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return errno_status("connect");
    return {};
}

Status UdpSocket::send_to(std::span<const std::uint8_t> datagram, const SocketAddr& to) {
    if (!to.is_v4()) return fail("not an IPv4 address");
    auto sa = to_sockaddr(to.v4_bytes(), to.port);
    auto n = ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                      sizeof sa);
    if (n < 0) return fail(Error::from_errno("send to " + to.to_string(), errno));
    return {};
}

Result<UdpSocket::Received> UdpSocket::receive(std::span<std::uint8_t> buffer) {
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    // MSG_TRUNC makes the call report the datagram's real length, so an oversized one is recognised
    // instead of being handed on cut short.
    auto n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return fail(Error::from_errno("receive", errno));
    if (static_cast<std::size_t>(n) > buffer.size()) return fail("datagram larger than the receive buffer");
    return Received{static_cast<std::size_t>(n), from_sockaddr(from)};
}

Result<SocketAddr> UdpSocket::local_addr() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        return fail(Error::from_errno("local address", errno));
    }
    return from_sockaddr(ss);
}

}  // namespace korvane::discovery
