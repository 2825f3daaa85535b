#include "glent_app/status_loop.hpp"

#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "core_ipc/core_status.hpp"
#include "glent_app/core_control.hpp"
#include "logging.hpp"

namespace korvane::glent_app {

namespace fs = std::filesystem;

std::string gui_session_id(long pid, std::uint64_t unix_ms) { return fmt::format("{}-{}", pid, unix_ms); }

std::vector<core_ipc::GuiCommand> drain_gui_commands(const fs::path& dir) {
    std::vector<core_ipc::GuiCommand> out;
    for (auto& file : core_ipc::take_command_files(dir)) {
        if (file.bytes) {
            if (auto command = core_ipc::decode_gui_command(*file.bytes)) {
                out.push_back(std::move(*command));
                continue;
            }
        }
        logging::warn(core_ipc::kLogTarget, "[gui:ipc] ignored unreadable command {}", file.path.string());
    }
    return out;
}

void gui_status_loop(std::stop_token stop, const std::shared_ptr<TrayHandle>& tray, const StatusLoopDeps& deps) {
    const std::string session = gui_session_id(deps.pid, deps.clock.unix_ms());
    // Due at once: the core learns of the session in the first cycle.
    auto last_heartbeat = deps.clock.now() - std::chrono::seconds(10);
    while (!stop.stop_requested()) {
        const auto now = deps.clock.now();
        if (now - last_heartbeat >= kHeartbeatSpacing) {
            last_heartbeat = now;
            if (auto sent = deps.send_command(core_ipc::GuiSessionHeartbeat{session}); !sent) {
                logging::warn(kLogTarget, "[gui:glent] failed to send GUI session heartbeat: {}", sent.error().text);
            }
        }
        StatusDelivery delivery;
        delivery.status = deps.read_status();
        delivery.commands = drain_gui_commands(deps.gui_commands_dir);
        if (tray) delivery.tray_events = tray->drain_events();
        auto deliver = deps.deliver;
        bool posted = deps.post([deliver, d = std::move(delivery)]() mutable { deliver(std::move(d)); });
        if (!posted) return;
        if (!deps.sleep(stop, kStatusCycle)) return;
    }
}

StatusLoopDeps real_status_loop_deps(UiPost post, std::function<void(StatusDelivery)> deliver) {
    StatusLoopDeps d;
    d.clock = system_clock();
    d.sleep = [](std::stop_token stop, std::chrono::milliseconds ms) {
        std::mutex mu;
        std::condition_variable_any cv;
        std::unique_lock lock(mu);
        return !cv.wait_for(lock, stop, ms, [] { return false; }) && !stop.stop_requested();
    };
    d.read_status = [] { return core_ipc::read_core_status(); };
    d.send_command = [](const core_ipc::CoreCommand& c) { return core_ipc::send_core_command(c); };
    d.gui_commands_dir = config::gui_commands_dir();
    d.post = std::move(post);
    d.deliver = std::move(deliver);
    d.pid = static_cast<long>(::getpid());
    return d;
}

}  // namespace korvane::glent_app
