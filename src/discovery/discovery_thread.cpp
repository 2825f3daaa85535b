#include "discovery/discovery_thread.hpp"

namespace korvane::discovery {

DiscoveryThread::DiscoveryThread(DiscoveryLinks links, std::string local_device_id,
                                 std::shared_ptr<net::NetContext> context,
                                 std::shared_ptr<KnownPeerList> known_peers, DiscoveryNetwork network,
                                 Discovery::LocalProbe local_probe, Clock clock)
    : token_(context->task_token()),
      thread_(std::nullopt, [links = std::move(links), device_id = std::move(local_device_id),
                             context = std::move(context), known_peers = std::move(known_peers),
                             network = std::move(network), local_probe = std::move(local_probe),
                             clock = std::move(clock)](const PartThread::Run& run) mutable {
          const auto pause = network.pass_pause;
          Discovery discovery(std::move(context), std::move(device_id), std::move(known_peers), std::move(links),
                              std::move(network), std::move(clock), std::move(local_probe));
          while (discovery.run_pass(run.running())) run.sleep_for(pause);
      }) {}

std::unique_ptr<DiscoveryThread> start_discovery(net::RuntimeHandle runtime, std::string local_device_id,
                                                 std::shared_ptr<net::NetContext> context,
                                                 std::shared_ptr<KnownPeerList> known_peers,
                                                 DiscoveryNetwork network, Discovery::LocalProbe local_probe) {
    auto links = runtime_discovery_links(runtime, context);
    return std::make_unique<DiscoveryThread>(std::move(links), std::move(local_device_id), std::move(context),
                                             std::move(known_peers), std::move(network), std::move(local_probe));
}

}  // namespace korvane::discovery
