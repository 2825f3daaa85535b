#include "core/events.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/input_devices.hpp"
#include "core/layout_sync.hpp"
#include "logging.hpp"
#include "screen_layout/screen_layout.hpp"
#include "util/text.hpp"

namespace korvane::core {

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (auto p : parts) {
        if (text.find(p) != std::string_view::npos) return true;
    }
    return false;
}

namespace sl = screen_layout;
using namespace std::chrono_literals;

// Greetings to a peer that just authenticated; the device request leaves after the rest.
constexpr auto kGreetingDelay = 100ms;
constexpr auto kDeviceRequestDelay = 150ms;

// A blank device id names no machine.
std::optional<std::string_view> known_device(const std::string& device_id) {
    if (is_blank(device_id)) return std::nullopt;
    return device_id;
}

void on(CoreState&, const net::Listening& e) { logging::info(kLogTarget, "[core] listening on {}", e.port); }

// The peer's node goes online under its current address: the first match in `screens`, else in
// `deleted`, else in `recent`. True when that changed the node.
bool mark_peer_online(sl::ScreenLayout& layout, const SocketAddr& addr, std::optional<std::string_view> device) {
    const sl::ScreenNodeId id = sl::peer_id(addr);
    auto matches = [&](const sl::ScreenNode& n) { return sl::screen_node_matches(n, id, device); };
    auto go_online = [&](sl::ScreenNode& n) {
        bool changed = n.id != id || !n.online || (device && n.device_id != *device);
        n.id = id;
        if (device) n.device_id = std::string(*device);
        n.online = true;
        return changed;
    };
    if (auto it = std::find_if(layout.screens.begin(), layout.screens.end(), matches); it != layout.screens.end()) {
        bool changed = go_online(*it);
        sl::ScreenNode copy = *it;
        sl::prune_deleted_screens(layout);
        sl::add_recent_screen(layout, copy);
        return changed;
    }
    if (auto it = std::find_if(layout.deleted.begin(), layout.deleted.end(), matches); it != layout.deleted.end()) {
        bool changed = go_online(*it);
        sl::ScreenNode copy = *it;
        sl::add_recent_screen(layout, copy);
        sl::dedupe_deleted_screens(layout);
        return changed;
    }
    if (auto it = std::find_if(layout.recent.begin(), layout.recent.end(), matches); it != layout.recent.end()) {
        bool changed = go_online(*it);
        sl::dedupe_recent_screens(layout);
        return changed;
    }
    return false;
}

void greet_peer(CoreState& state, const SocketAddr& addr) {
    state.links.peers->send_to_peer_after_delay(addr, share_state_message(state.layout), kGreetingDelay);
    state.links.peers->send_to_peer_after_delay(addr, screen_info_message(state.capture_screen), kGreetingDelay);
    state.links.peers->send_to_peer_after_delay(addr, input_devices_message(state.local_devices), kGreetingDelay);
    state.links.peers->send_to_peer_after_delay(addr, protocol::InputDevicesRequest{}, kDeviceRequestDelay);
}

void on(CoreState& state, const net::PeerAuthenticated& e) {
    if (e.device_id == state.local_device_id) return;
    state.layout_authority[e.device_id] = e.local_layout_authoritative;
    const auto device = known_device(e.device_id);
    const sl::ScreenNodeId id = sl::peer_id(e.addr);
    const bool deleted_here = std::any_of(state.layout.deleted.begin(), state.layout.deleted.end(),
                                          [&](const sl::ScreenNode& n) { return sl::screen_node_matches(n, id, device); });
    sl::ensure_peer_screen(state.layout, e.addr, device);
    const bool marked = mark_peer_online(state.layout, e.addr, device);
    if (!is_blank(e.machine_name)) {
        sl::ScreenNode* node = sl::find_screen_node(state.layout.screens, id);
        if (node && node->label != e.machine_name) {
            node->label = e.machine_name;
            sl::stamp_screen_geometry(*node, sl::next_local_stamp_source(state.layout), state.clock);
        }
    }
    if (marked) {
        logging::info(kLogTarget, "[core] peer connected marked online addr={} device={}", e.addr.to_string(),
                      e.device_id);
    }
    sl::compact_screen_layout(state.layout, state.clock);
    layout_refresh(state);
    if (deleted_here) {
        logging::info(kLogTarget, "[core] peer {} ({}) is deleted locally; keeping it out of layout sharing",
                      e.addr.to_string(), e.device_id);
    }
    if (e.local_layout_authoritative) broadcast_layout(state);
    greet_peer(state, e.addr);
}

void on(CoreState& state, const net::PeerDisconnected& e) {
    state.layout_authority.erase(e.device_id);
    // Only the first node of each list: later duplicates are left as they are.
    for (auto* nodes : {&state.layout.screens, &state.layout.deleted, &state.layout.recent}) {
        auto it = std::find_if(nodes->begin(), nodes->end(),
                               [&](const sl::ScreenNode& n) { return n.device_id == e.device_id; });
        if (it != nodes->end()) it->online = false;
    }
    if (auto it = state.remote_input_devices.find(e.device_id); it != state.remote_input_devices.end()) {
        it->second.online = false;
    }
    layout_refresh(state);
    broadcast_layout(state);
}

void on(CoreState& state, const net::PeerScreenInfo& e) {
    if (e.w == 0 || e.h == 0) return;
    sl::ensure_peer_screen(state.layout, e.addr, known_device(e.device_id));
    const std::uint32_t scale = std::clamp(e.scale_milli, sl::kMinScaleMilli, sl::kMaxScaleMilli);
    const sl::ScreenNodeId id = sl::peer_id(e.addr);
    sl::ScreenNode* node = sl::find_screen_node(state.layout.screens, id);
    if (!node) node = sl::find_screen_node(state.layout.deleted, id);
    if (node && (node->w != e.w || node->h != e.h || node->scale_milli != scale)) {
        node->w = e.w;
        node->h = e.h;
        node->scale_milli = scale;
        sl::stamp_screen_geometry(*node, sl::next_local_stamp_source(state.layout), state.clock);
    }
    sl::compact_screen_layout(state.layout, state.clock);
    layout_refresh(state);
    auto authority = state.layout_authority.find(e.device_id);
    if (authority == state.layout_authority.end() || authority->second) broadcast_layout(state);
}

void on(CoreState& state, const net::PeerScreenLayout& e) { apply_remote_layout(state, e); }
void on(CoreState& state, const net::PeerScreenShareState& e) { apply_remote_share_state(state, e); }

void on(CoreState& state, const net::PeerInputDevices& e) {
    const sl::ScreenNodeId id = sl::peer_id(e.addr);
    auto node = std::find_if(state.layout.screens.begin(), state.layout.screens.end(),
                             [&](const sl::ScreenNode& n) { return n.device_id == e.device_id || n.id == id; });
    std::string label = node != state.layout.screens.end() && !is_blank(node->label) ? node->label
                                                                                     : address_label(e.addr);
    state.remote_input_devices[e.device_id] = {e.device_id, std::move(label), e.devices, true};
}

void on(CoreState& state, const net::PeerInputDevicesRequest& e) {
    state.links.peers->send_to_peer_after_delay(e.addr, input_devices_message(state.local_devices), 0ms);
}

void on(CoreState& state, const net::PeerInputDeviceSharing& e) {
    // Each machine applies only the changes to its own devices.
    if (e.owner_device_id != state.local_device_id) return;
    if (auto held = state.sharing_versions.find(e.input_device_id); held != state.sharing_versions.end()) {
        const SharingVersion& h = held->second;
        if (!stamp_wins(e.sharing_version, e.sharing_source_id, h.sharing_version, h.sharing_source_id)) {
            logging::debug(kLogTarget,
                           "[core] ignored stale input sharing input={} shared={} source={} version={} current={}",
                           e.input_device_id, e.shared, e.sharing_source_id, e.sharing_version,
                           fmt::format("(source {}, version {})", h.sharing_source_id, h.sharing_version));
            return;
        }
    }
    state.sharing_versions[e.input_device_id] = {e.sharing_version, e.sharing_source_id};
    if (!set_input_device_preference(state.input_preferences, e.input_device_id, e.shared)) return;
    (void)config::save_input_preferences(state.input_preferences);
    reenumerate_and_announce(state);
}

void on(CoreState& state, const net::PeerScreenshotRequest& e) {
    logging::info(kLogTarget, "[screenshot] request received from={} device={} request={}", e.addr.to_string(),
                  e.device_id, e.request_id);
    state.links.screenshots->start_screenshot_capture(e.request_id);
}

void on(CoreState&, const net::PeerAuthRejected& e) {
    logging::warn(kLogTarget, "[core] peer {} rejected authentication", e.addr.to_string());
}

void on(CoreState& state, const net::ListenFailed& e) {
    logging::warn(kLogTarget, "[core] {}: {}", e.summary, e.detail);
    if (listen_failure_is_for_user(e.summary, e.detail)) push_recent_error(state, fmt::format("{}: {}", e.summary, e.detail));
}

}  // namespace

bool listen_failure_is_for_user(std::string_view summary, std::string_view detail) {
    const std::string s = ascii_lower(summary);
    const std::string d = ascii_lower(detail);
    if (contains_any(s, {"failed to connect", "connection to ", "rejected peer", "peer "})) return false;
    if (contains_any(d, {"refused the connection", "timed out reaching", "peer idle timeout", "group id or password"})) {
        return false;
    }
    return contains_any(s, {"failed to listen", "tcp accept"}) || contains_any(d, {"firewall", "tcp port", "permission"});
}

void apply_core_event(CoreState& state, net::NetEvent event) {
    std::visit([&](const auto& e) { on(state, e); }, event);
}

void handle_core_events(CoreState& state) {
    if (!state.events) return;
    for (;;) {
        auto r = state.events.try_receive();
        if (r.status != Receiver<net::NetEvent>::TryStatus::Item) return;
        apply_core_event(state, std::move(*r.value));
    }
}

}  // namespace korvane::core
