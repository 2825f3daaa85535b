#pragma once
// The discovery thread as a part of the core: one plain, unnamed thread that owns the discovery state
// and runs its passes with the pause between them until the part is asked to stop. The stop is seen
// at the top of a pass, before each receive attempt and each redial target, and ends the pause at
// once; a connect in progress runs to its time-out first.
#include <memory>
#include <string>

#include "discovery/discovery.hpp"
#include "discovery/known_peers.hpp"
#include "net/connect.hpp"
#include "net/context.hpp"
#include "util/part.hpp"
#include "util/time.hpp"

namespace korvane::discovery {

class DiscoveryThread final : public CorePart {
public:
    DiscoveryThread(DiscoveryLinks links, std::string local_device_id, std::shared_ptr<net::NetContext> context,
                    std::shared_ptr<KnownPeerList> known_peers, DiscoveryNetwork network,
                    Discovery::LocalProbe local_probe, Clock clock = system_clock());

    void request_stop() override { thread_.request_stop(); }
    bool finished() const override { return thread_.finished(); }

private:
    // Counts as a networking task, so that the network's stop also waits for this thread's last
    // connect and log line.
    std::shared_ptr<net::NetTaskToken> token_;
    PartThread thread_;
};

// The core's discovery: the blocking connection questions and connects run on `runtime`.
std::unique_ptr<DiscoveryThread> start_discovery(net::RuntimeHandle runtime, std::string local_device_id,
                                                 std::shared_ptr<net::NetContext> context,
                                                 std::shared_ptr<KnownPeerList> known_peers,
                                                 DiscoveryNetwork network, Discovery::LocalProbe local_probe);

}  // namespace korvane::discovery
