#pragma once
// The machines of the current layout that discovery keeps redialling: rebuilt by the layout code
// whenever the layout changes, copied by the discovery thread once per redial pass.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/peer_credential.hpp"
#include "util/socket_addr.hpp"

namespace korvane::discovery {

struct KnownPeer {
    SocketAddr addr;
    std::optional<std::string> device_id;
    // The remembered share name and password for this address, when one is stored.
    std::optional<config::PeerCredential> credential;
    friend bool operator==(const KnownPeer&, const KnownPeer&) = default;
};

// `known_peers`: held only to replace or copy the list, never across a dial.
struct KnownPeers {
    mutable std::mutex mu;
    std::vector<KnownPeer> peers;

    std::vector<KnownPeer> snapshot() const {
        std::lock_guard lock(mu);
        return peers;
    }
    void replace(std::vector<KnownPeer> list) {
        std::lock_guard lock(mu);
        peers = std::move(list);
    }
};

}  // namespace korvane::discovery
