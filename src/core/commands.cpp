#include "core/commands.hpp"

#include <algorithm>

#include "config/debug_text.hpp"
#include "config/paths.hpp"
#include "core/events.hpp"
#include "core/layout_sync.hpp"
#include "logging.hpp"
#include "screen_layout/screen_layout.hpp"
#include "util/text.hpp"

namespace korvane::core {

namespace {

using namespace core_ipc;
namespace sl = screen_layout;

void save_layout_or_warn(const CoreState& state, std::string_view what) {
    if (auto st = sl::save_screen_layout(state.layout); !st) {
        logging::warn(kLogTarget, "[core:ipc] failed to save {}: {}", what, st.error().text);
    }
}

void on(CoreState& state, const GuiSessionHeartbeat& c) {
    bool session_changed = state.gui_session_id != c.session_id;
    state.gui_session_id = c.session_id;
    state.last_gui_heartbeat = state.clock.now();
    bool online_changed = sl::set_local_screen_online(state.layout, true, state.clock);
    if (!session_changed && !online_changed) return;
    logging::info(kLogTarget, "[core:ipc] GUI session attached; local endpoint may be shared");
    publish_layout_to_input(state);
    (void)sl::save_screen_layout(state.layout);
    broadcast_share_state(state);
}

void on(CoreState& state, const SetSharing& c) {
    logging::info(kLogTarget, "[core:ipc] sharing state requested: enabled={}", c.enabled);
    state.sharing_enabled = c.enabled;
    sl::set_local_screen_online(state.layout, true, state.clock);
    sl::set_local_screen_enabled(state.layout, c.enabled, state.clock);
    if (c.enabled) {
        state.links.input->set_capturing(true);
        state.links.input->apply_input_capture_settings(state.local_devices);
        state.links.input->start_input_capture();
    } else {
        state.links.input->stop_input_capture();
    }
    publish_layout_to_input(state);
    save_layout_or_warn(state, "sharing state");
    discovery::refresh_known_peers(state.layout.screens, *state.known_peers);
    broadcast_share_state(state);
    broadcast_layout(state);
}

// The GUI may have saved the language, the manual address or autostart after this core started, so
// the file is read again and only the share name and password are changed in it. The device id stays
// the one this core runs with.
config::AppConfig settings_to_save(const CoreState& state) {
    config::AppConfig saved = config::read_stored_app_config().value_or(state.config);
    saved.share_name = state.config.share_name;
    saved.password = state.config.password;
    saved.device_id = state.config.device_id;
    return saved;
}

void on(CoreState& state, const UpdateSettings& c) {
    std::string name(trim(c.share_name));
    logging::info(kLogTarget, "[core:ipc] settings updated share_name_configured={}", !name.empty());
    state.config.share_name = name;
    state.config.password = c.password;
    auto saved = settings_to_save(state);
    if (auto st = config::write_app_config(saved); !st) {
        logging::warn(kLogTarget, "[core:ipc] failed to save app settings: {}", st.error().text);
    }
    state.config = std::move(saved);
    state.share_name = name;
    state.password = c.password.empty() ? std::nullopt : std::optional<std::string>(c.password);
    if (state.links.peers->set_share_identity(state.share_name, state.password)) {
        // The dropped sessions' teardowns find no entry and post nothing, so the core takes those peers
        // offline here; otherwise they would stay online in the layout and the status.
        for (auto& gone : state.links.peers->clear_peer_table()) apply_core_event(state, std::move(gone));
    }
}

void on(CoreState& state, const ManualConnect& c) {
    logging::info(kLogTarget, "[core:ipc] manual connect requested: {}", c.addr.to_string());
    state.links.peers->manual_connect(c.addr, c.credential);
}

// Every node of the GUI's layout takes the new layout stamp as its geometry stamp.
void stamp_gui_layout(sl::ScreenLayout& layout, const Clock& clock) {
    const std::uint64_t source = sl::next_local_stamp_source(layout);
    if (source != 0) layout.layout_source_id = source;
    layout.layout_version = sl::next_version(layout.layout_version, clock.unix_ms());
    for (auto* list : {&layout.screens, &layout.deleted, &layout.recent}) {
        for (auto& node : *list) {
            if (source != 0) node.geometry_source_id = source;
            node.geometry_version = layout.layout_version;
        }
    }
}

void on(CoreState& state, const ApplyScreenLayout& c) {
    logging::info(kLogTarget, "[core:ipc] applying GUI screen layout");
    state.layout = c.layout;
    sl::set_local_screen_online(state.layout, state.gui_session_id.has_value(), state.clock);
    sl::compact_screen_layout(state.layout, state.clock);
    stamp_gui_layout(state.layout, state.clock);
    logging::warn(kLogTarget, "[core:layout] GUI layout stamped source={} version={} screens={} deleted={} recent={}",
                  sl::layout_source(state.layout), state.layout.layout_version, state.layout.screens.size(),
                  state.layout.deleted.size(), sl::recent_screens_for_publish(state.layout).size());
    follow_local_enabled(state);
    publish_layout_to_input(state);
    save_layout_or_warn(state, "screen layout");
    discovery::refresh_known_peers(state.layout.screens, *state.known_peers);
    broadcast_layout(state);
}

void on(CoreState& state, const RequestScreenshot& c) {
    const std::uint64_t request_id = state.clock.unix_ms();
    std::optional<std::string> target;
    if (c.device_id && !is_blank(*c.device_id)) target = std::string(trim(*c.device_id));
    if (target == state.local_device_id || (!target && !c.addr)) {
        logging::info(kLogTarget, "[core:ipc] local screenshot requested request={}", request_id);
        state.links.screenshots->start_screenshot_capture(request_id);
        return;
    }
    std::optional<SocketAddr> addr = c.addr;
    if (!addr && target) {
        auto node = std::find_if(state.layout.screens.begin(), state.layout.screens.end(), [&](const sl::ScreenNode& n) {
            return n.device_id == target && !sl::is_local(n.id);
        });
        if (node != state.layout.screens.end()) addr = *sl::peer_addr(node->id);
    }
    if (!addr) {
        logging::warn(kLogTarget, "[core:ipc] screenshot target unavailable device={} addr={}",
                      config::debug_value(target), config::debug_value(c.addr));
        push_recent_error(state, "Screenshot target is unavailable");
        return;
    }
    logging::info(kLogTarget, "[core:ipc] remote screenshot requested target={} device={} request={}", addr->to_string(),
                  config::debug_value(target), request_id);
    state.links.screenshots->request_remote_screenshot(*addr, target, request_id);
}

void on(CoreState& state, const SetInputDeviceShared& c) {
    logging::info(kLogTarget, "[core:ipc] input sharing change owner={} input={} shared={}", c.owner_device_id,
                  c.input_device_id, c.shared);
    const std::uint64_t version = state.clock.unix_ms();
    const std::uint64_t source = sl::device_source_id(state.local_device_id);
    if (c.owner_device_id != state.local_device_id) {
        state.links.peers->broadcast_in_background(
            protocol::InputDeviceSharing{c.owner_device_id, c.input_device_id, c.shared, version, source});
        return;
    }
    state.sharing_versions[c.input_device_id] = {version, source};
    if (!set_input_device_preference(state.input_preferences, c.input_device_id, c.shared)) return;
    if (auto st = config::save_input_preferences(state.input_preferences); !st) {
        logging::warn(kLogTarget, "[core:ipc] failed to save input prefs: {}", st.error().text);
    }
    reenumerate_and_announce(state);
}

void on(CoreState& state, const ReloadInputPreferences&) {
    logging::info(kLogTarget, "[core:ipc] reloading input preferences");
    state.input_preferences = config::load_input_preferences();
    reenumerate_and_announce(state);
}

void on(CoreState&, const Reserved9&) {}
void on(CoreState&, const Reserved10&) {}

}  // namespace

std::vector<CoreCommand> take_ipc_commands() {
    std::vector<CoreCommand> batch;
    for (auto& file : take_command_files(config::ipc_commands_dir())) {
        Result<CoreCommand> command = file.bytes ? decode_core_command(*file.bytes) : fail(file.bytes.error());
        if (!command) {
            logging::warn(core_ipc::kLogTarget, "[core:ipc] ignored unreadable command {}", file.path.string());
            continue;
        }
        batch.push_back(std::move(*command));
    }
    return batch;
}

bool apply_core_command(CoreState& state, CoreCommand command) {
    if (std::holds_alternative<Shutdown>(command)) {
        logging::info(kLogTarget, "[core:ipc] shutdown requested");
        return true;
    }
    std::visit([&](const auto& c) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(c)>, Shutdown>) on(state, c);
    }, command);
    return false;
}

bool handle_ipc_commands(CoreState& state) {
    for (auto& command : take_ipc_commands()) {
        if (apply_core_command(state, std::move(command))) return true;
    }
    while (state.recent_errors.size() > kMaxRecentErrors) state.recent_errors.pop_back();
    return false;
}

}  // namespace korvane::core
