#include "glent_app/local_address.hpp"

#include "util/local_ipv4.hpp"
#include "util/socket_addr.hpp"

namespace korvane::glent_app {

std::string local_ipv4_address() {
    auto ip = probe_local_ipv4();
    if (!ip) return std::string(kLoopbackAddressText);
    return SocketAddr::v4(*ip, 0).ip_string();
}

std::string LocalAddressCache::get() {
    std::lock_guard lock(mu_);
    const auto now = clock_.now();
    if (text_.empty() || !taken_ || now - *taken_ >= kKeep || now < *taken_) {
        text_ = probe_();
        taken_ = now;
    }
    return text_;
}

std::string cached_local_ipv4_address() {
    static LocalAddressCache cache;
    return cache.get();
}

}  // namespace korvane::glent_app
