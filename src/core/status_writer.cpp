#include "core/status_writer.hpp"

#include <algorithm>

#include "core/device_name.hpp"
#include "logging.hpp"
#include "util/text.hpp"

namespace korvane::core {

namespace {

core_ipc::CoreInputMachine local_machine(const CoreState& state) {
    const auto* local = screen_layout::local_node(state.layout);
    std::string label = local && !is_blank(local->label) ? local->label : device_name();
    return {state.local_device_id, std::move(label), true, state.local_devices};
}

// Oldest first, each text once at its first position, at most kMaxRecentErrors.
std::vector<std::string> distinct_recent_errors(const std::deque<std::string>& errors) {
    std::vector<std::string> out;
    for (const auto& e : errors) {
        if (out.size() == kMaxRecentErrors) break;
        if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    }
    return out;
}

std::uint64_t online_peer_screens(const screen_layout::ScreenLayout& layout) {
    return static_cast<std::uint64_t>(std::count_if(layout.screens.begin(), layout.screens.end(), [](const auto& n) {
        return !screen_layout::is_local(n.id) && n.online;
    }));
}

}  // namespace

core_ipc::CoreStatus build_core_status(CoreState& state, std::uint64_t seq, std::uint64_t unix_ms) {
    core_ipc::CoreStatus s;
    s.seq = seq;
    s.listen_port = state.links.peers->listen_port();
    auto focus = state.links.input->router_focus();
    s.active_device_id = std::move(focus.active_device_id);
    s.focus_source_device_id = std::move(focus.focus_source_device_id);
    s.machines.push_back(local_machine(state));
    for (const auto& [id, m] : state.remote_input_devices) s.machines.push_back({m.device_id, m.label, m.online, m.devices});
    s.recent_errors = distinct_recent_errors(state.recent_errors);
    s.updated_at_ms = unix_ms;
    s.peer_count = online_peer_screens(state.layout);
    s.layout = state.layout;
    s.running = true;
    s.input_available = true;
    s.status_text = std::string(core_ipc::kCoreStatusText);
    s.transfer = std::nullopt;
    s.sharing_enabled = state.sharing_enabled;
    return s;
}

void write_core_status(CoreState& state) {
    ++state.status_seq;
    const auto now_ms = state.clock.unix_ms();
    auto status = build_core_status(state, state.status_seq, now_ms);
    if (auto st = core_ipc::store_core_status(status, now_ms); !st) {
        logging::warn(kLogTarget, "[core:ipc] failed to write status: {}", st.error().text);
    }
}

}  // namespace korvane::core
