#include "core/layout_sync.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "logging.hpp"
#include "screen_layout/screen_layout.hpp"
#include "util/text.hpp"

namespace korvane::core {

namespace {

namespace sl = screen_layout;
using protocol::LayoutScreen;
using protocol::ScreenOwnerLocal;
using protocol::ScreenOwnerPeer;

// Who a received entry describes: a peer it names, or (for a Local owner) the sender itself.
struct EntryMachine {
    sl::ScreenNodeId id;
    std::string device_id;
    bool named_peer = false;
};

EntryMachine entry_machine(const SocketAddr& sender, const std::string& sender_device_id, const LayoutScreen& e) {
    if (const auto* peer = std::get_if<ScreenOwnerPeer>(&e.id)) {
        return {sl::peer_id(peer->addr), e.device_id.value_or(peer->device_id), true};
    }
    // The sender's own screen is filed under the sender's identity, whatever device id the entry names.
    return {sl::peer_id(sender), sender_device_id, false};
}

// The fields a stored node and its wire form share, by name, either way.
template <class From, class To>
void copy_screen_fields(const From& from, To& to) {
    to.label = from.label;
    to.online = from.online;
    to.enabled = from.enabled;
    to.enabled_version = from.enabled_version;
    to.enabled_source_id = from.enabled_source_id;
    to.x = from.x;
    to.y = from.y;
    to.w = from.w;
    to.h = from.h;
    to.scale_milli = from.scale_milli;
}

std::uint32_t valid_scale(std::uint32_t scale_milli) {
    return std::clamp(scale_milli, sl::kMinScaleMilli, sl::kMaxScaleMilli);
}

// The sharing flag and its stamp pair.
struct EnabledPart {
    bool enabled = false;
    std::uint64_t version = 0;
    std::uint64_t source = 0;
};

bool enabled_part_wins(const EnabledPart& part, const sl::ScreenNode& node) {
    return stamp_wins(part.version, part.source, node.enabled_version, node.enabled_source_id);
}

void set_enabled_part(sl::ScreenNode& node, const EnabledPart& part) {
    node.enabled = part.enabled;
    node.enabled_version = part.version;
    node.enabled_source_id = part.source;
}

struct Geometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t w = 1;
    std::uint32_t h = 1;
    std::uint32_t scale_milli = 1000;
};

bool geometry_differs(const sl::ScreenNode& n, const Geometry& g) {
    return n.x != g.x || n.y != g.y || n.w != g.w || n.h != g.h || n.scale_milli != g.scale_milli;
}

void set_geometry(sl::ScreenNode& n, const Geometry& g, std::uint64_t version, std::uint64_t source) {
    n.geometry_version = version;
    n.geometry_source_id = source;
    n.x = g.x;
    n.y = g.y;
    n.w = g.w;
    n.h = g.h;
    n.scale_milli = g.scale_milli;
}

std::vector<std::string> keys_of(const std::vector<sl::ScreenNode>& nodes) {
    std::vector<std::string> keys;
    keys.reserve(nodes.size());
    for (const auto& n : nodes) keys.push_back(sl::screen_node_key(n));
    return keys;
}

// The machine of a received `screens` entry as it will stand in this layout.
struct MergedEntry {
    EntryMachine machine;
    std::string label;
    Geometry geometry;
    EnabledPart enabled;
    bool online = false;

    sl::ScreenNode node(std::uint64_t version, std::uint64_t source) const {
        sl::ScreenNode n;
        n.id = machine.id;
        n.device_id = machine.device_id;
        n.label = label;
        n.online = online;
        set_enabled_part(n, enabled);
        set_geometry(n, geometry, version, source);
        return n;
    }
};

std::string entry_label(const EntryMachine& m, const SocketAddr& sender, const LayoutScreen& e) {
    if (m.named_peer) return e.label.empty() ? address_label(*sl::peer_addr(m.id)) : e.label;
    return is_blank(e.label) ? address_label(sender) : e.label;
}

// Step for a machine that is already one of `screens`: what the sender says about it is taken where
// its stamps win; size alone is taken from the same source without a newer position.
bool merge_into_screen(sl::ScreenNode& target, const MergedEntry& m, std::uint64_t version, std::uint64_t source) {
    bool changed = false;
    if (target.id != m.machine.id || target.device_id != m.machine.device_id) {
        target.id = m.machine.id;
        target.device_id = m.machine.device_id;
        changed = true;
    }
    if (target.label != m.label) {
        target.label = m.label;
        changed = true;
    }
    if (target.online != m.online) {
        target.online = m.online;
        changed = true;
    }
    if (enabled_part_wins(m.enabled, target)) {
        set_enabled_part(target, m.enabled);
        changed = true;
    }
    const Geometry& g = m.geometry;
    const bool compatible = target.geometry_source_id == 0 || source == 0 || target.geometry_source_id == source;
    if (compatible && version >= target.geometry_version &&
        (target.w != g.w || target.h != g.h || target.scale_milli != g.scale_milli)) {
        target.w = g.w;
        target.h = g.h;
        target.scale_milli = g.scale_milli;
        changed = true;
    }
    if (stamp_wins(version, source, target.geometry_version, target.geometry_source_id)) {
        if (geometry_differs(target, g) || target.geometry_version != version || target.geometry_source_id != source) {
            changed = true;
        }
        set_geometry(target, g, version, source);
    } else if (version < target.geometry_version && compatible &&
               (target.x != g.x || target.y != g.y || target.w != g.w || target.h != g.h)) {
        logging::info(sl::kLogTarget,
                      "[layout:sync] ignored stale geometry id={} label={} incoming_source={} incoming_version={} "
                      "current_source={} current_version={} incoming=({}, {}) {}x{} current=({}, {}) {}x{}",
                      sl::to_string(target.id), target.label, source, version, target.geometry_source_id,
                      target.geometry_version, g.x, g.y, g.w, g.h, target.x, target.y, target.w, target.h);
    }
    return changed;
}

// Step for a machine this core deleted: the entry learns the news but stays deleted.
void merge_into_deleted(sl::ScreenLayout& layout, sl::ScreenNode& entry, const MergedEntry& m, std::uint64_t version,
                        std::uint64_t source) {
    entry.id = m.machine.id;
    entry.device_id = m.machine.device_id;
    entry.label = m.label;
    entry.online = m.online;
    if (enabled_part_wins(m.enabled, entry)) set_enabled_part(entry, m.enabled);
    if (stamp_wins(version, source, entry.geometry_version, entry.geometry_source_id)) {
        set_geometry(entry, m.geometry, version, source);
    }
    sl::ScreenNode copy = entry;
    sl::dedupe_deleted_screens(layout);
    sl::add_recent_screen(layout, copy);
    sl::add_recent_screen(layout, m.node(version, source));
}

// Steps of the merge for the message's deleted and recent lists; whether they changed ours.
bool merge_remembered_lists(CoreState& state, const net::PeerScreenLayout& e) {
    sl::ScreenLayout& layout = state.layout;
    const std::uint64_t version = e.layout_version;
    const std::uint64_t source = e.layout_source_id;
    bool changed = false;
    for (const auto& entry : e.deleted) {
        if (!std::holds_alternative<ScreenOwnerPeer>(entry.id)) continue;
        auto node = layout_screen_to_node(e.addr, e.device_id, state.local_device_id, entry);
        if (!node) continue;
        const std::string key = sl::screen_node_key(*node);
        auto arranged = std::find_if(layout.screens.begin(), layout.screens.end(), [&](const sl::ScreenNode& n) {
            return !sl::is_local(n.id) && sl::screen_node_key(n) == key;
        });
        if (arranged != layout.screens.end()) {
            if (!stamp_wins(version, source, arranged->geometry_version, arranged->geometry_source_id)) continue;
            sl::ScreenNode removed = std::move(*arranged);
            layout.screens.erase(arranged);
            removed.geometry_version = version;
            removed.geometry_source_id = source;
            sl::add_recent_screen(layout, removed);
            add_deleted_screen(layout, std::move(removed));
            changed = true;
            continue;
        }
        auto held = std::find_if(layout.deleted.begin(), layout.deleted.end(),
                                 [&](const sl::ScreenNode& n) { return sl::screen_node_key(n) == key; });
        if (held != layout.deleted.end() &&
            !stamp_wins(version, source, held->geometry_version, held->geometry_source_id)) {
            continue;
        }
        auto deleted_before = keys_of(layout.deleted);
        auto recent_before = keys_of(layout.recent);
        sl::add_recent_screen(layout, *node);
        add_deleted_screen(layout, std::move(*node));
        if (keys_of(layout.deleted) != deleted_before || keys_of(layout.recent) != recent_before) changed = true;
    }
    for (const auto& entry : e.recent) {
        auto node = layout_screen_to_node(e.addr, e.device_id, state.local_device_id, entry);
        if (!node) continue;
        node->geometry_version = version;
        node->geometry_source_id = source;
        auto recent_before = keys_of(layout.recent);
        sl::add_recent_screen(layout, *node);
        if (keys_of(layout.recent) != recent_before) changed = true;
    }
    return changed;
}

// The sender's entry for this machine: the one carrying this device id, else the only entry that
// names a peer.
const LayoutScreen* find_anchor(const std::vector<LayoutScreen>& screens, const std::string& local_device_id) {
    for (const auto& e : screens) {
        if (e.device_id && *e.device_id == local_device_id) return &e;
    }
    const LayoutScreen* only = nullptr;
    for (const auto& e : screens) {
        if (!std::holds_alternative<ScreenOwnerPeer>(e.id)) continue;
        if (only) return nullptr;
        only = &e;
    }
    return only;
}

// Steps of the merge for the message's screens, translated through the anchor; whether they changed
// ours.
bool merge_screens(CoreState& state, const net::PeerScreenLayout& e, const LayoutScreen& anchor) {
    sl::ScreenLayout& layout = state.layout;
    const std::uint64_t version = e.layout_version;
    const std::uint64_t source = e.layout_source_id;
    bool changed = false;

    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;
    if (sl::ScreenNode* local = sl::local_node(layout)) {
        origin_x = local->x;
        origin_y = local->y;
        const EnabledPart part{anchor.enabled, anchor.enabled_version, anchor.enabled_source_id};
        if (enabled_part_wins(part, *local)) {
            if (local->enabled != anchor.enabled) changed = true;
            set_enabled_part(*local, part);
        }
    }

    for (const auto& entry : e.screens) {
        if (&entry == &anchor) continue;
        MergedEntry m{entry_machine(e.addr, e.device_id, entry), {}, {}, {}, false};
        if (m.machine.device_id == state.local_device_id) continue;
        m.label = entry_label(m.machine, e.addr, entry);
        m.geometry = {translate_remote_coordinate(origin_x, entry.x, anchor.x, "x"),
                      translate_remote_coordinate(origin_y, entry.y, anchor.y, "y"), std::max<std::uint32_t>(entry.w, 1),
                      std::max<std::uint32_t>(entry.h, 1), valid_scale(entry.scale_milli)};
        m.enabled = {entry.enabled, entry.enabled_version, entry.enabled_source_id};

        sl::ScreenNode* target = sl::find_screen_node_for_peer(layout.screens, m.machine.id, m.machine.device_id);
        if (target) {
            // Whether the machine is connected is this core's own knowledge.
            m.online = target->online;
            if (!enabled_part_wins(m.enabled, *target)) {
                m.enabled = {target->enabled, target->enabled_version, target->enabled_source_id};
            }
            changed = merge_into_screen(*target, m, version, source) || changed;
            sl::ScreenNode copy = *target;
            sl::prune_deleted_screens(layout);
            sl::add_recent_screen(layout, copy);
            continue;
        }
        auto held = std::find_if(layout.deleted.begin(), layout.deleted.end(), [&](const sl::ScreenNode& n) {
            return sl::screen_node_matches(n, m.machine.id, m.machine.device_id);
        });
        if (held != layout.deleted.end()) {
            merge_into_deleted(layout, *held, m, version, source);
            continue;
        }
        sl::ScreenNode added = m.node(version, source);
        layout.screens.push_back(added);
        sl::add_recent_screen(layout, added);
        sl::prune_deleted_screens(layout);
        changed = true;
    }

    if (changed || layout.layout_version != version || layout.layout_source_id != source) {
        layout.layout_version = version;
        layout.layout_source_id = source;
        changed = true;
    }
    return changed;
}

}  // namespace

std::string address_label(const SocketAddr& addr) { return fmt::format("{}:{}", addr.ip_string(), addr.port); }

// ---- outgoing ------------------------------------------------------------------------------------

std::vector<LayoutScreen> layout_screen_list(const std::vector<sl::ScreenNode>& nodes) {
    std::vector<LayoutScreen> out;
    out.reserve(nodes.size());
    for (const auto& n : nodes) {
        LayoutScreen s;
        if (const SocketAddr* addr = sl::peer_addr(n.id)) {
            s.id = ScreenOwnerPeer{n.device_id.value_or(addr->to_string()), *addr};
        } else {
            s.id = ScreenOwnerLocal{};
        }
        s.device_id = n.device_id;
        copy_screen_fields(n, s);
        out.push_back(std::move(s));
    }
    return out;
}

protocol::ScreenLayout layout_message(const sl::ScreenLayout& layout) {
    protocol::ScreenLayout m;
    m.layout_version = layout.layout_version;
    m.layout_source_id = sl::layout_source(layout);
    m.screens = layout_screen_list(layout.screens);
    m.deleted = layout_screen_list(layout.deleted);
    m.recent = layout_screen_list(sl::recent_screens_for_publish(layout));
    return m;
}

protocol::ScreenShareState share_state_message(const sl::ScreenLayout& layout) {
    protocol::ScreenShareState m;
    if (const sl::ScreenNode* local = sl::local_node(layout)) {
        m.online = local->online;
        m.enabled = local->enabled;
        m.enabled_version = local->enabled_version;
        m.enabled_source_id = local->enabled_source_id;
    }
    return m;
}

protocol::InputDevices input_devices_message(const std::vector<protocol::InputDeviceInfo>& devices) {
    protocol::InputDevices m;
    m.devices = devices;
    return m;
}

protocol::ScreenInfo screen_info_message(const CaptureScreen& screen) {
    protocol::ScreenInfo m;
    m.w = screen.w;
    m.h = screen.h;
    m.scale_milli = screen.scale_milli;
    return m;
}

// ---- incoming ------------------------------------------------------------------------------------

std::optional<sl::ScreenNode> layout_screen_to_node(const SocketAddr& sender, const std::string& sender_device_id,
                                                    const std::string& local_device_id, const LayoutScreen& entry) {
    EntryMachine m = entry_machine(sender, sender_device_id, entry);
    if (m.device_id == local_device_id) return std::nullopt;
    sl::ScreenNode n;
    n.id = m.id;
    n.device_id = std::move(m.device_id);
    copy_screen_fields(entry, n);
    if (is_blank(n.label)) n.label = address_label(*sl::peer_addr(n.id));
    n.w = std::max<std::uint32_t>(entry.w, 1);
    n.h = std::max<std::uint32_t>(entry.h, 1);
    n.scale_milli = valid_scale(entry.scale_milli);
    return n;
}

std::int32_t translate_remote_coordinate(std::int32_t local_origin, std::int32_t remote_value,
                                         std::int32_t remote_self, std::string_view axis) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::int64_t result = std::int64_t{local_origin} + remote_value - remote_self;
    if (result > kMax || result < kMin) {
        const std::int64_t clamped = result > kMax ? kMax : kMin;
        logging::warn(sl::kLogTarget,
                      "[layout:sync] remote {} coordinate {} local_origin={} remote_value={} remote_self={} result={} "
                      "clamped={}",
                      axis, result > kMax ? "overflow" : "underflow", local_origin, remote_value, remote_self, result,
                      clamped);
        return static_cast<std::int32_t>(clamped);
    }
    return static_cast<std::int32_t>(result);
}

void add_deleted_screen(sl::ScreenLayout& layout, sl::ScreenNode node) {
    const std::string key = sl::screen_node_key(node);
    std::erase_if(layout.deleted, [&](const sl::ScreenNode& n) { return !sl::node_key_differs(n, key); });
    sl::insert_node_front(layout.deleted, std::move(node));
    sl::dedupe_deleted_screens(layout);
}

void apply_remote_layout(CoreState& state, const net::PeerScreenLayout& e) {
    const std::string from = e.addr.to_string();
    logging::warn(kLogTarget, "[core:layout] recv from={} device={} source={} version={} screens={} deleted={} recent={}",
                  from, e.device_id, e.layout_source_id, e.layout_version, e.screens.size(), e.deleted.size(),
                  e.recent.size());
    sl::ScreenLayout& layout = state.layout;
    if (!stamp_wins(e.layout_version, e.layout_source_id, layout.layout_version, layout.layout_source_id)) {
        logging::warn(kLogTarget, "[core] ignored stale screen layout packet from={} device={} source={} version={}",
                      from, e.device_id, e.layout_source_id, e.layout_version);
        return;
    }

    bool changed = merge_remembered_lists(state, e);
    sl::prune_deleted_screens(layout);
    if (const LayoutScreen* anchor = find_anchor(e.screens, state.local_device_id)) {
        changed = merge_screens(state, e, *anchor) || changed;
    }
    if (!changed) return;

    sl::compact_screen_layout(layout, state.clock);
    follow_local_enabled(state);
    layout_refresh(state);
    logging::warn(kLogTarget, "[core:layout] applied remote source={} version={} screens={} deleted={} recent={}",
                  sl::layout_source(layout), layout.layout_version, layout.screens.size(), layout.deleted.size(),
                  sl::recent_screens_for_publish(layout).size());
}

void apply_remote_share_state(CoreState& state, const net::PeerScreenShareState& e) {
    sl::ScreenLayout& layout = state.layout;
    const std::optional<std::string_view> device =
        is_blank(e.device_id) ? std::nullopt : std::optional<std::string_view>(e.device_id);
    sl::ensure_peer_screen(layout, e.addr, device);

    const sl::ScreenNodeId id = sl::peer_id(e.addr);
    bool changed = false;
    std::vector<sl::ScreenNode> updated;
    auto update = [&](std::vector<sl::ScreenNode>& nodes, bool remember) {
        for (auto& n : nodes) {
            if (!sl::screen_node_matches(n, id, device)) continue;
            if (!stamp_wins(e.enabled_version, e.enabled_source_id, n.enabled_version, n.enabled_source_id)) continue;
            if (n.online != e.online || n.enabled != e.enabled || n.enabled_version != e.enabled_version ||
                n.enabled_source_id != e.enabled_source_id) {
                changed = true;
            }
            n.online = e.online;
            n.enabled = e.enabled;
            n.enabled_version = e.enabled_version;
            n.enabled_source_id = e.enabled_source_id;
            if (remember) updated.push_back(n);
        }
    };
    update(layout.screens, true);
    update(layout.deleted, true);
    update(layout.recent, false);
    for (const auto& n : updated) sl::add_recent_screen(layout, n);
    if (!changed) return;
    layout_refresh(state);
    broadcast_layout(state);
}

void follow_local_enabled(CoreState& state) {
    if (const sl::ScreenNode* local = sl::local_node(state.layout)) {
        if (local->enabled == state.sharing_enabled) return;
        state.sharing_enabled = local->enabled;
        if (state.sharing_enabled) state.links.input->set_capturing(true);
        else state.links.input->stop_input_capture();
        return;
    }
    if (!state.sharing_enabled) return;
    state.sharing_enabled = false;
    state.links.input->stop_input_capture();
}

// ---- the steps that end many handlers ------------------------------------------------------------

void layout_refresh(CoreState& state) {
    publish_layout_to_input(state);
    (void)sl::save_screen_layout(state.layout);
    discovery::refresh_known_peers(state.layout.screens, *state.known_peers);
}

void broadcast_layout(CoreState& state) { state.links.peers->broadcast_in_background(layout_message(state.layout)); }

void broadcast_share_state(CoreState& state) {
    state.links.peers->broadcast_in_background(share_state_message(state.layout));
}

void broadcast_input_devices(CoreState& state) {
    state.links.peers->broadcast_in_background(input_devices_message(state.local_devices));
}

bool set_input_device_preference(config::WithheldInputDevices& withheld, const std::string& id, bool shared) {
    return shared ? withheld.erase(id) > 0 : withheld.insert(id).second;
}

void reenumerate_and_announce(CoreState& state) {
    state.local_devices = state.links.input->enumerate_input_devices(state.input_preferences);
    state.links.input->apply_input_capture_settings(state.local_devices);
    broadcast_input_devices(state);
}

}  // namespace korvane::core
