#include "util/local_ipv4.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace korvane {

namespace {

std::optional<std::array<std::uint8_t, 4>> probe_one(const SocketAddr& target) {
    if (!target.is_v4()) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::array<std::uint8_t, 4>> out;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(target.port);
    std::memcpy(&to.sin_addr, target.ip.data(), 4);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET) {
        std::array<std::uint8_t, 4> ip{};
        std::memcpy(ip.data(), &local.sin_addr, 4);
        if (ip != std::array<std::uint8_t, 4>{0, 0, 0, 0}) out = ip;
    }
    ::close(fd);
    return out;
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> probe_local_ipv4(std::span<const SocketAddr> targets) {
    for (const auto& target : targets) {
        if (auto ip = probe_one(target)) return ip;
    }
    return std::nullopt;
}

std::optional<std::array<std::uint8_t, 4>> probe_local_ipv4() {
    static const std::vector<SocketAddr> targets = [] {
        std::vector<SocketAddr> out;
        for (auto text : kLocalProbeTargets) {
            if (auto a = SocketAddr::parse(text)) out.push_back(*a);
        }
        return out;
    }();
    return probe_local_ipv4(targets);
}

}  // namespace korvane
