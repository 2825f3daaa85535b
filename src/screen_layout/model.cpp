#include "screen_layout/model.hpp"

#include <algorithm>
#include <cmath>

#include "record/codec.hpp"
#include "screen_layout/compaction.hpp"
#include "util/fnv.hpp"
#include "util/text.hpp"

namespace korvane::screen_layout {

std::string to_string(const ScreenNodeId& id) {
    if (const SocketAddr* a = peer_addr(id)) return "Peer(" + a->to_string() + ")";
    return "Local";
}

std::vector<std::uint8_t> serialize_screen_layout(const ScreenLayout& layout) { return record::encode(layout); }
std::size_t screen_layout_size(const ScreenLayout& layout) { return record::encoded_size(layout); }
ScreenLayout clone_screen_layout(const ScreenLayout& layout) { return layout; }

// ---- keys, lookup -------------------------------------------------------------------------------

namespace {
bool has_device_id(const std::optional<std::string>& device_id) { return device_id && !is_blank(*device_id); }

template <class Nodes>
auto* find_by_id(Nodes& nodes, const ScreenNodeId& id) {
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](const ScreenNode& n) { return n.id == id; });
    return it == nodes.end() ? nullptr : &*it;
}

template <class Nodes>
auto* find_for_peer(Nodes& nodes, const ScreenNodeId& id, std::optional<std::string_view> device_id) {
    if (device_id) {
        auto it = std::find_if(nodes.begin(), nodes.end(),
                               [&](const ScreenNode& n) { return n.device_id && *n.device_id == *device_id; });
        if (it != nodes.end()) return &*it;
    }
    return find_by_id(nodes, id);
}
}  // namespace

std::string screen_node_key(const ScreenNode& node) {
    if (has_device_id(node.device_id)) return "device:" + *node.device_id;
    if (const SocketAddr* a = peer_addr(node.id)) return "addr:" + a->to_string();
    return "local";
}

ScreenNode* find_screen_node(std::vector<ScreenNode>& nodes, const ScreenNodeId& id) { return find_by_id(nodes, id); }
const ScreenNode* find_screen_node(const std::vector<ScreenNode>& nodes, const ScreenNodeId& id) {
    return find_by_id(nodes, id);
}

ScreenNode* find_screen_node_for_peer(std::vector<ScreenNode>& nodes, const ScreenNodeId& id,
                                      std::optional<std::string_view> device_id) {
    return find_for_peer(nodes, id, device_id);
}
const ScreenNode* find_screen_node_for_peer(const std::vector<ScreenNode>& nodes, const ScreenNodeId& id,
                                            std::optional<std::string_view> device_id) {
    return find_for_peer(nodes, id, device_id);
}

bool screen_node_matches(const ScreenNode& node, const ScreenNodeId& id, std::optional<std::string_view> device_id) {
    if (device_id && !is_blank(*device_id) && node.device_id && *node.device_id == *device_id) return true;
    return node.id == id;
}

ScreenNode* local_node(ScreenLayout& layout) { return find_by_id(layout.screens, ScreenNodeId{Local{}}); }
const ScreenNode* local_node(const ScreenLayout& layout) { return find_by_id(layout.screens, ScreenNodeId{Local{}}); }

// ---- geometry -----------------------------------------------------------------------------------

std::int32_t logical_screen_size(std::uint32_t px, std::uint32_t scale_milli) {
    // Single precision on purpose: every machine and the GUI must agree on the last pixel.
    float scale = static_cast<float>(std::clamp(scale_milli, kMinScaleMilli, kMaxScaleMilli)) / 1000.0f;
    float side = std::round(static_cast<float>(std::max<std::uint32_t>(px, 1)) / scale);
    if (side >= 2147483648.0f) return INT32_MAX;
    return std::max<std::int32_t>(static_cast<std::int32_t>(side), 1);
}

ScreenRect screen_logical_rect(const ScreenNode& node, std::int32_t x, std::int32_t y) {
    return {x, y, logical_screen_size(node.w, node.scale_milli), logical_screen_size(node.h, node.scale_milli)};
}

ScreenRect screen_logical_rect(const ScreenNode& node) { return screen_logical_rect(node, node.x, node.y); }

bool rect_intersects(const ScreenRect& r, const ScreenRect& o) {
    return o.x < wrap_add(r.x, r.w) && r.x < wrap_add(o.x, o.w) && o.y < wrap_add(r.y, r.h) && r.y < wrap_add(o.y, o.h);
}

bool rect_touches(const ScreenRect& r, const ScreenRect& o) {
    bool rows_overlap = o.y < wrap_add(r.y, r.h) && r.y < wrap_add(o.y, o.h);
    bool cols_overlap = o.x < wrap_add(r.x, r.w) && r.x < wrap_add(o.x, o.w);
    return (rows_overlap && (wrap_add(o.x, o.w) == r.x || o.x == wrap_add(r.x, r.w))) ||
           (cols_overlap && (o.y == wrap_add(r.y, r.h) || wrap_add(o.y, o.h) == r.y));
}

// ---- stamps -------------------------------------------------------------------------------------

namespace {
void stamp(std::uint64_t& version, std::uint64_t& source_id, std::uint64_t source, const Clock& clock) {
    if (source != 0) source_id = source;
    version = next_version(version, clock.unix_ms());
}
}  // namespace

void stamp_screen_geometry(ScreenNode& node, std::uint64_t source, const Clock& clock) {
    stamp(node.geometry_version, node.geometry_source_id, source, clock);
}

void stamp_screen_enabled(ScreenNode& node, std::uint64_t source, const Clock& clock) {
    stamp(node.enabled_version, node.enabled_source_id, source, clock);
}

void stamp_layout(ScreenLayout& layout, std::uint64_t source, const Clock& clock) {
    stamp(layout.layout_version, layout.layout_source_id, source, clock);
}

std::uint64_t device_source_id(std::string_view device_id) {
    if (is_blank(device_id)) return 0;
    return nonzero_id(fnv1a64(device_id));
}

namespace {
std::uint64_t node_device_source(const ScreenNode& node) {
    return node.device_id ? device_source_id(*node.device_id) : 0;
}
}  // namespace

std::uint64_t next_local_stamp_source(const ScreenLayout& layout) {
    if (const ScreenNode* local = local_node(layout)) {
        if (std::uint64_t s = node_device_source(*local)) return s;
        if (local->geometry_source_id != 0) return local->geometry_source_id;
    }
    return layout.layout_source_id != 0 ? layout.layout_source_id : 1;
}

std::uint64_t layout_source(const ScreenLayout& layout) {
    if (layout.layout_source_id != 0) return layout.layout_source_id;
    if (const ScreenNode* local = local_node(layout)) {
        if (local->geometry_source_id != 0) return local->geometry_source_id;
        if (std::uint64_t s = node_device_source(*local)) return s;
    }
    return 1;
}

// ---- construction and upkeep --------------------------------------------------------------------

ScreenNode new_local_screen_node(std::uint32_t w, std::uint32_t h, const Clock& clock) {
    ScreenNode n;
    n.id = Local{};
    n.label = "This device";
    n.online = true;
    n.enabled = true;
    n.enabled_version = clock.unix_ms();
    n.geometry_version = n.enabled_version;
    n.w = std::max<std::uint32_t>(w, 1);
    n.h = std::max<std::uint32_t>(h, 1);
    n.scale_milli = 1000;
    return n;
}

ScreenLayout default_screen_layout(std::uint32_t w, std::uint32_t h, const Clock& clock) {
    ScreenLayout layout;
    layout.layout_version = 1;
    layout.screens.push_back(new_local_screen_node(w, h, clock));
    return layout;
}

bool set_local_screen_geometry(ScreenLayout& layout, std::uint32_t w, std::uint32_t h, std::uint32_t scale_milli,
                               const Clock& clock) {
    ScreenNode* local = local_node(layout);
    if (!local) return false;
    w = std::max<std::uint32_t>(w, 1);
    h = std::max<std::uint32_t>(h, 1);
    scale_milli = std::clamp(scale_milli, kMinScaleMilli, kMaxScaleMilli);
    if (local->w == w && local->h == h && local->scale_milli == scale_milli) return false;
    local->w = w;
    local->h = h;
    local->scale_milli = scale_milli;
    stamp_screen_geometry(*local, next_local_stamp_source(layout), clock);
    return true;
}

namespace {
// Both flags live in the enabled pair, so a change of either stamps that pair.
bool set_local_screen_flag(ScreenLayout& layout, bool ScreenNode::*flag, bool value, const Clock& clock) {
    ScreenNode* local = local_node(layout);
    if (!local || (*local).*flag == value) return false;
    (*local).*flag = value;
    stamp_screen_enabled(*local, next_local_stamp_source(layout), clock);
    return true;
}
}  // namespace

bool set_local_screen_online(ScreenLayout& layout, bool value, const Clock& clock) {
    return set_local_screen_flag(layout, &ScreenNode::online, value, clock);
}

bool set_local_screen_enabled(ScreenLayout& layout, bool value, const Clock& clock) {
    return set_local_screen_flag(layout, &ScreenNode::enabled, value, clock);
}

namespace {
// A node that never had a source gets the one its device id implies (0 without one).
void fill_missing_sources(ScreenNode& node) {
    if (node.geometry_source_id != 0) return;
    node.geometry_source_id = node_device_source(node);
    if (node.enabled_source_id == 0) node.enabled_source_id = node.geometry_source_id;
}

void erase_local_nodes(std::vector<ScreenNode>& nodes) {
    std::erase_if(nodes, [](const ScreenNode& n) { return is_local(n.id); });
}

// Keeps the first node of each key, then at most MAX_REMEMBERED_SCREENS.
void dedupe_node_list(std::vector<ScreenNode>& nodes) {
    std::vector<std::string> seen;
    std::erase_if(nodes, [&](const ScreenNode& n) { return !node_key_first_seen(n, seen); });
    truncate_node_list(nodes);
}
}  // namespace

void local_screen_layout(ScreenLayout& layout, std::uint32_t w, std::uint32_t h, std::uint32_t scale_milli,
                         const Clock& clock) {
    bool local_kept = false;
    std::erase_if(layout.screens, [&](const ScreenNode& n) {
        if (!is_local(n.id)) return false;
        if (local_kept) return true;
        local_kept = true;
        return false;
    });
    erase_local_nodes(layout.deleted);
    erase_local_nodes(layout.recent);
    if (!local_kept) insert_node_front(layout.screens, new_local_screen_node(w, h, clock));

    set_local_screen_geometry(layout, w, h, scale_milli, clock);

    ScreenNode& local = *local_node(layout);
    local.online = true;
    fill_missing_sources(local);
    if (layout.layout_source_id == 0) layout.layout_source_id = local.geometry_source_id;

    for (auto* list : {&layout.screens, &layout.deleted, &layout.recent}) {
        for (ScreenNode& n : *list) {
            fill_missing_sources(n);
            if (!is_local(n.id)) n.online = false;
        }
    }

    prune_deleted_screens(layout);
    dedupe_recent_screens(layout);
    compact_screen_layout(layout, clock);
}

namespace {
// The peer's node takes the peer's current address and device id, and the address as its label
// when it has none.
void adopt_peer(ScreenNode& node, const SocketAddr& peer, std::optional<std::string_view> device_id) {
    node.id = peer_id(peer);
    if (device_id) node.device_id = std::string(*device_id);
    if (is_blank(node.label)) node.label = peer.to_string();
}
}  // namespace

void ensure_peer_screen(ScreenLayout& layout, const SocketAddr& peer, std::optional<std::string_view> device_id) {
    const ScreenNodeId id = peer_id(peer);
    const std::uint64_t source = next_local_stamp_source(layout);

    // A removal made on this machine holds; one that came from elsewhere yields to the connection.
    std::erase_if(layout.deleted, [&](const ScreenNode& n) {
        return screen_node_matches(n, id, device_id) && n.geometry_source_id != source;
    });

    ScreenNode* in_screens = find_screen_node_for_peer(layout.screens, id, device_id);
    bool still_deleted = std::any_of(layout.deleted.begin(), layout.deleted.end(),
                                     [&](const ScreenNode& n) { return screen_node_matches(n, id, device_id); });
    if (!in_screens && still_deleted) {
        auto it = std::find_if(layout.deleted.begin(), layout.deleted.end(), [&](const ScreenNode& n) {
            return (device_id && n.device_id && *n.device_id == *device_id) || n.id == id;
        });
        // A match per screen_node_matches is also a match here, so `it` is never the end.
        adopt_peer(*it, peer, device_id);
        ScreenNode copy = *it;
        dedupe_deleted_screens(layout);
        add_recent_screen(layout, copy);
        return;
    }
    if (in_screens) {
        adopt_peer(*in_screens, peer, device_id);
        ScreenNode copy = *in_screens;
        add_recent_screen(layout, copy);
        return;
    }

    ScreenNode base;
    if (const ScreenNode* local = local_node(layout)) {
        base = *local;
    } else {
        base.w = 1920;
        base.h = 1080;
        base.scale_milli = 1000;
    }
    auto n = static_cast<std::int32_t>(std::count_if(layout.screens.begin(), layout.screens.end(),
                                                     [](const ScreenNode& s) { return !is_local(s.id); }));
    ScreenNode node;
    node.id = id;
    if (device_id) node.device_id = std::string(*device_id);
    node.label = peer.to_string();
    node.online = false;
    node.enabled = false;
    node.geometry_source_id = layout_source(layout);
    // Stepped along so that peers added one after another do not land on one spot; compaction tidies.
    node.x = wrap_add(wrap_add(base.x, static_cast<std::int32_t>(base.w)), wrap_mul(240, n));
    node.y = wrap_add(base.y, wrap_mul(80, n));
    node.w = base.w;
    node.h = base.h;
    node.scale_milli = base.scale_milli;
    add_recent_screen(layout, node);
    layout.screens.push_back(std::move(node));
    prune_deleted_screens(layout);
}

void add_recent_screen(ScreenLayout& layout, const ScreenNode& node) {
    const std::string key = screen_node_key(node);
    std::erase_if(layout.recent, [&](const ScreenNode& n) { return !node_key_differs(n, key); });
    insert_node_front(layout.recent, node);
    dedupe_recent_screens(layout);
}

void prune_deleted_screens(ScreenLayout& layout) {
    std::erase_if(layout.deleted, [&](const ScreenNode& n) { return !node_absent_from_screens(layout, n); });
    dedupe_deleted_screens(layout);
}

void dedupe_deleted_screens(ScreenLayout& layout) { dedupe_node_list(layout.deleted); }
void dedupe_recent_screens(ScreenLayout& layout) { dedupe_node_list(layout.recent); }

std::vector<ScreenNode> recent_screens_for_publish(const ScreenLayout& layout) {
    std::vector<std::string> seen;
    for (const ScreenNode& n : layout.screens) seen.push_back(screen_node_key(n));
    std::vector<ScreenNode> out;
    for (const auto* list : {&layout.deleted, &layout.recent}) {
        for (const ScreenNode& n : *list) {
            if (out.size() == MAX_REMEMBERED_SCREENS) return out;
            if (node_key_first_seen(n, seen)) out.push_back(n);
        }
    }
    return out;
}

// ---- node-list operations ------------------------------------------------------------------------

void insert_node_front(std::vector<ScreenNode>& nodes, ScreenNode node) {
    nodes.insert(nodes.begin(), std::move(node));
}

bool node_key_differs(const ScreenNode& node, std::string_view key) { return screen_node_key(node) != key; }

bool node_key_first_seen(const ScreenNode& node, std::vector<std::string>& seen) {
    std::string key = screen_node_key(node);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
    seen.push_back(std::move(key));
    return true;
}

void truncate_node_list(std::vector<ScreenNode>& nodes) {
    if (nodes.size() > MAX_REMEMBERED_SCREENS) nodes.resize(MAX_REMEMBERED_SCREENS);
}

void dedup_deleted_nodes(ScreenLayout& layout) { dedupe_deleted_screens(layout); }

bool node_absent_from_screens(const ScreenLayout& layout, const ScreenNode& node) {
    const std::string key = screen_node_key(node);
    return std::none_of(layout.screens.begin(), layout.screens.end(), [&](const ScreenNode& s) {
        return !node_key_differs(s, key) || (has_device_id(s.device_id) && s.device_id == node.device_id) ||
               s.id == node.id;
    });
}

}  // namespace korvane::screen_layout
