#pragma once
// The machines of the current layout that discovery keeps trying to reach: one entry per peer node,
// with the remembered credential for its address. Shared with the discovery thread behind its mutex.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/peer_credential.hpp"
#include "screen_layout/model.hpp"

namespace korvane::discovery {

struct KnownPeer {
    SocketAddr addr;
    std::optional<std::string> device_id;
    std::optional<config::PeerCredential> credential;
    friend bool operator==(const KnownPeer&, const KnownPeer&) = default;
};

struct KnownPeerList {
    std::mutex mu;
    std::vector<KnownPeer> peers;
};

// One entry per node that is not the Local node, in order: its address, its device id and the first
// credential with the same address.
std::vector<KnownPeer> known_peers_from(const std::vector<screen_layout::ScreenNode>& nodes,
                                        const std::vector<config::PeerCredential>& credentials);

// Rebuilds the list from the nodes and the stored credentials (an unreadable credential file gives
// entries without credentials); holds the list's mutex only while replacing its content.
void refresh_known_peers(const std::vector<screen_layout::ScreenNode>& nodes, KnownPeerList& list);

}  // namespace korvane::discovery
