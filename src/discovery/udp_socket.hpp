#pragma once
// A plain blocking IPv4 UDP socket for the discovery thread, which is an ordinary thread and waits on
// its socket with a receive time-out rather than on the runtime.
#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "util/error.hpp"
#include "util/socket_addr.hpp"

struct sockaddr_in;

namespace korvane::discovery {

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& o) noexcept;
    UdpSocket& operator=(UdpSocket&& o) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A socket bound to ip:port (port 0: any free port), without the address-reuse option.
    static Result<UdpSocket> bind(std::array<std::uint8_t, 4> ip, std::uint16_t port);

    explicit operator bool() const { return fd_ >= 0; }

    Status allow_broadcast();
    Status set_multicast_ttl(int ttl);
    // Membership on the interface the system chooses.
    Status join_multicast(std::array<std::uint8_t, 4> group);
    Status set_receive_timeout(std::chrono::milliseconds timeout);
    // Connects (UDP: only picks the route and the local address).
    Status connect(const SocketAddr& to);

    Status send_to(std::span<const std::uint8_t> datagram, const SocketAddr& to);

    struct Received {
        std::size_t size;
        SocketAddr from;
    };
    // One datagram into `buffer`. A time-out is an error like any other; so is a datagram larger than
    // the buffer ("datagram larger than the receive buffer"), which is dropped.
    Result<Received> receive(std::span<std::uint8_t> buffer);

    Result<SocketAddr> local_addr() const;

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace korvane::discovery
