#include "net/handshake_log.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace korvane::net {

std::optional<std::uint64_t> HandshakeLogThrottle::admit(const SocketAddr& from, std::string_view kind) {
    SocketAddr ip = from;
    ip.port = 0;
    ip.flowinfo = 0;
    ip.scope_id = 0;
    const auto now = clock_.now();
    std::lock_guard lock(mu_);
    auto key = std::make_pair(ip, std::string(kind));
    if (auto it = entries_.find(key); it != entries_.end()) {
        if (now - it->second.logged_at < kInterval) {
            ++it->second.suppressed;
            return std::nullopt;
        }
        const std::uint64_t left_out = std::exchange(it->second.suppressed, 0);
        it->second.logged_at = now;
        return left_out;
    }
    if (entries_.size() >= kMaxEntries) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a.second.logged_at < b.second.logged_at;
        });
        entries_.erase(oldest);
    }
    entries_.emplace(std::move(key), Entry{now, 0});
    return 0;
}

std::size_t HandshakeLogThrottle::size() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

void HandshakeLogThrottle::forget() {
    std::lock_guard lock(mu_);
    entries_.clear();
}

std::string suppressed_suffix(std::uint64_t suppressed) {
    return suppressed == 0 ? std::string() : fmt::format(" suppressed={}", suppressed);
}

}  // namespace korvane::net
