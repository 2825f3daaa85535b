#include "discovery/known_peers.hpp"

#include <algorithm>

namespace korvane::discovery {

std::vector<KnownPeer> known_peers_from(const std::vector<screen_layout::ScreenNode>& nodes,
                                        const std::vector<config::PeerCredential>& credentials) {
    std::vector<KnownPeer> out;
    for (const auto& node : nodes) {
        const SocketAddr* addr = screen_layout::peer_addr(node.id);
        if (!addr) continue;
        KnownPeer peer{*addr, node.device_id, std::nullopt};
        auto c = std::find_if(credentials.begin(), credentials.end(),
                              [&](const config::PeerCredential& pc) { return pc.addr == *addr; });
        if (c != credentials.end()) peer.credential = *c;
        out.push_back(std::move(peer));
    }
    return out;
}

void refresh_known_peers(const std::vector<screen_layout::ScreenNode>& nodes, KnownPeerList& list) {
    auto peers = known_peers_from(nodes, config::load_peer_credentials());
    std::lock_guard lock(list.mu);
    list.peers = std::move(peers);
}

}  // namespace korvane::discovery
