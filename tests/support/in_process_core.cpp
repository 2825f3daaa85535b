#include "in_process_core.hpp"

#include <filesystem>

#include "core/run.hpp"
#include "core/runtime.hpp"
#include "core_files.hpp"
#include "discovery_fixtures.hpp"

namespace korvane::test {

namespace fs = std::filesystem;

InProcessCore::InProcessCore(sim::MachineSetup setup) : machine_(setup) {
    fs::create_directories(home_.path() / "config");
    fs::create_directories(home_.path() / "tmp");
}

InProcessCore::~InProcessCore() {
    if (!runner_.joinable()) return;
    as_user([] { return write_command(core_ipc::Shutdown{}); });
    runner_.join();
}

void InProcessCore::start() {
    runner_ = std::thread([this] {
        ActAsUser acting(folders());
        core::CoreNetwork network;
        network.listen_ipv4 = {127, 0, 0, 1};
        network.base_listen_port = 0;
        network.discovery = loopback_discovery_network(free_udp_port(), {});
        network.local_ipv4 = [] { return std::optional<discovery::Ipv4>(discovery::kLoopbackIpv4); };
        result_ = core::run_core_runtime([&] { return core::core_run(machine_.platform(), network); });
    });
}

Status InProcessCore::join() {
    runner_.join();
    return result_;
}

std::optional<core_ipc::CoreStatus> InProcessCore::status_where(
    const std::function<bool(const core_ipc::CoreStatus&)>& accept) {
    return as_user([&] { return wait_for_status(accept, std::chrono::seconds(10)); });
}

UserFolders InProcessCore::folders() const { return {home_.path() / "config", home_.path() / "tmp"}; }

}  // namespace korvane::test
