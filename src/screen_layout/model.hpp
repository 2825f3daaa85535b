#pragma once
// The shared screen layout: one plane holding the screen of every machine of the share, kept by every
// core, edited by the GUI and merged between peers. Which change wins between machines is decided by
// the version-and-source stamps on the layout and on each node; the operations here keep the invariants
// that the merge and the input router rely on: exactly one Local node in `screens`, and `deleted` and
// `recent` free of the Local node, of repeated keys and of more than MAX_REMEMBERED_SCREENS entries.
//
// Pure logic, linked by both programs. Functions that make a new stamp read the time through a Clock so
// that tests are exact.
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/socket_addr.hpp"
#include "util/time.hpp"

namespace korvane::screen_layout {

inline constexpr std::string_view kLogTarget = "korvane::screen_layout";

// How many machines `deleted` and `recent` remember each.
inline constexpr std::size_t MAX_REMEMBERED_SCREENS = 10;

// Bounds of a node's display scale, in thousandths.
inline constexpr std::uint32_t kMinScaleMilli = 250;
inline constexpr std::uint32_t kMaxScaleMilli = 8000;

// ---- records -------------------------------------------------------------------------------------

// This machine's own screen.
struct Local {
    friend bool operator==(const Local&, const Local&) = default;
};
// A peer's screen, by the peer's listen address.
struct Peer {
    SocketAddr addr;
    friend bool operator==(const Peer&, const Peer&) = default;
};
// Stored as a tagged union: 0 Local, 1 Peer with its socket address.
using ScreenNodeId = std::variant<Local, Peer>;

template <class Ar>
void record_fields(Ar&, Local&) {}
template <class Ar>
void record_fields(Ar& ar, Peer& v) { ar(v.addr); }

inline ScreenNodeId peer_id(const SocketAddr& addr) { return Peer{addr}; }
inline bool is_local(const ScreenNodeId& id) { return std::holds_alternative<Local>(id); }
// The peer's address, or null for the Local id.
inline const SocketAddr* peer_addr(const ScreenNodeId& id) {
    const Peer* p = std::get_if<Peer>(&id);
    return p ? &p->addr : nullptr;
}
// "Local", or "Peer(192.168.1.5:19877)": the form in which log lines print an id.
std::string to_string(const ScreenNodeId& id);

// One machine's screen (its whole virtual screen). Fields in stored order.
struct ScreenNode {
    ScreenNodeId id;
    std::optional<std::string> device_id;
    std::string label;
    bool online = false;
    bool enabled = false;
    std::uint64_t enabled_version = 0;  // stamp of online/enabled
    std::uint64_t enabled_source_id = 0;
    std::uint64_t geometry_version = 0;  // stamp of label, position, size and scale
    std::uint64_t geometry_source_id = 0;
    std::int32_t x = 0;  // layout plane, logical pixels
    std::int32_t y = 0;
    std::uint32_t w = 0;  // physical pixels
    std::uint32_t h = 0;
    std::uint32_t scale_milli = 1000;
    friend bool operator==(const ScreenNode&, const ScreenNode&) = default;
};

template <class Ar>
void record_fields(Ar& ar, ScreenNode& v) {
    ar(v.id, v.device_id, v.label, v.online, v.enabled, v.enabled_version, v.enabled_source_id,
       v.geometry_version, v.geometry_source_id, v.x, v.y, v.w, v.h, v.scale_milli);
}

struct ScreenLayout {
    std::uint64_t layout_version = 0;
    std::uint64_t layout_source_id = 0;
    std::vector<ScreenNode> screens;  // the arranged machines
    std::vector<ScreenNode> deleted;  // machines the user removed
    std::vector<ScreenNode> recent;   // machines seen recently
    friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

template <class Ar>
void record_fields(Ar& ar, ScreenLayout& v) {
    ar(v.layout_version, v.layout_source_id, v.screens, v.deleted, v.recent);
}

// The stored-record encoding of a layout (the current form), and its exact size.
std::vector<std::uint8_t> serialize_screen_layout(const ScreenLayout& layout);
std::size_t screen_layout_size(const ScreenLayout& layout);

ScreenLayout clone_screen_layout(const ScreenLayout& layout);

// ---- keys, lookup -------------------------------------------------------------------------------

// Identifies a machine across address changes: "device:<id>" when the device id is not blank (the id as
// stored, untrimmed), else "local" for the Local node, else "addr:<socket address>".
std::string screen_node_key(const ScreenNode& node);

ScreenNode* find_screen_node(std::vector<ScreenNode>& nodes, const ScreenNodeId& id);
const ScreenNode* find_screen_node(const std::vector<ScreenNode>& nodes, const ScreenNodeId& id);

// With a device id: the first node carrying exactly that device id; otherwise, or when none carries
// it, the first node with the id.
ScreenNode* find_screen_node_for_peer(std::vector<ScreenNode>& nodes, const ScreenNodeId& id,
                                      std::optional<std::string_view> device_id);
const ScreenNode* find_screen_node_for_peer(const std::vector<ScreenNode>& nodes, const ScreenNodeId& id,
                                            std::optional<std::string_view> device_id);

// The node belongs to the peer: same non-blank device id, or same id.
bool screen_node_matches(const ScreenNode& node, const ScreenNodeId& id, std::optional<std::string_view> device_id);

// The first Local node of `screens`, or null.
ScreenNode* local_node(ScreenLayout& layout);
const ScreenNode* local_node(const ScreenLayout& layout);

// ---- geometry -----------------------------------------------------------------------------------

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// One side in logical pixels: max(px, 1) / (clamped scale / 1000), rounded half away from zero, at least
// 1 and at most 2147483647.
std::int32_t logical_screen_size(std::uint32_t px, std::uint32_t scale_milli);

// The node's logical rectangle placed at (x, y).
ScreenRect screen_logical_rect(const ScreenNode& node, std::int32_t x, std::int32_t y);
// ... at the node's own position.
ScreenRect screen_logical_rect(const ScreenNode& node);

// Interiors overlap; rectangles sharing only an edge do not intersect. Sums wrap in 32 bits.
bool rect_intersects(const ScreenRect& rect, const ScreenRect& other);
// They share part of an edge; sharing only a corner is no touch.
bool rect_touches(const ScreenRect& rect, const ScreenRect& other);

// 32-bit wrapping arithmetic, as every layout coordinate is computed.
constexpr std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// ---- stamps -------------------------------------------------------------------------------------

// max(old + 1, now), where the increment saturates at the largest u64.
constexpr std::uint64_t next_version(std::uint64_t old, std::uint64_t now) {
    std::uint64_t bumped = old == UINT64_MAX ? old : old + 1;
    return bumped > now ? bumped : now;
}

// Each sets the source (a source of 0 leaves the stored one) and moves the version on.
void stamp_screen_geometry(ScreenNode& node, std::uint64_t source, const Clock& clock = system_clock());
void stamp_screen_enabled(ScreenNode& node, std::uint64_t source, const Clock& clock = system_clock());
void stamp_layout(ScreenLayout& layout, std::uint64_t source, const Clock& clock = system_clock());

// 0 for a blank device id, else the FNV-1a hash of its untrimmed bytes (0 taken as 1).
std::uint64_t device_source_id(std::string_view device_id);

// The source with which this machine stamps its own changes.
std::uint64_t next_local_stamp_source(const ScreenLayout& layout);
// The source given to nodes created for peers.
std::uint64_t layout_source(const ScreenLayout& layout);

// ---- construction and upkeep --------------------------------------------------------------------

ScreenNode new_local_screen_node(std::uint32_t w, std::uint32_t h, const Clock& clock = system_clock());
ScreenLayout default_screen_layout(std::uint32_t w, std::uint32_t h, const Clock& clock = system_clock());

// Sets the Local node's size (0 taken as 1) and clamped scale; stamps its geometry with the local source
// when anything changed. Returns whether it changed; without a Local node nothing happens.
bool set_local_screen_geometry(ScreenLayout& layout, std::uint32_t w, std::uint32_t h, std::uint32_t scale_milli,
                               const Clock& clock = system_clock());

// Set the Local node's `online` (respectively `enabled`) flag and stamp its enabled pair with the local
// source. False, with nothing changed, when there is no Local node or the flag already has the value.
bool set_local_screen_online(ScreenLayout& layout, bool value, const Clock& clock = system_clock());
bool set_local_screen_enabled(ScreenLayout& layout, bool value, const Clock& clock = system_clock());

// Normalisation of every loaded or default layout: one Local node, sized for this machine, online;
// sources filled in, other machines offline, the remembered lists cleaned, then compaction.
void local_screen_layout(ScreenLayout& layout, std::uint32_t w, std::uint32_t h, std::uint32_t scale_milli,
                         const Clock& clock = system_clock());

// Makes room for a peer that authenticated: finds its node (in `screens`, or in `deleted` when the
// user removed it on this machine) or adds one beside the Local screen. Stamps nothing; the caller
// decides about stamping, compaction and saving.
void ensure_peer_screen(ScreenLayout& layout, const SocketAddr& peer, std::optional<std::string_view> device_id);

void add_recent_screen(ScreenLayout& layout, const ScreenNode& node);
void prune_deleted_screens(ScreenLayout& layout);
void dedupe_deleted_screens(ScreenLayout& layout);
void dedupe_recent_screens(ScreenLayout& layout);

// `deleted` then `recent`, without machines of `screens` or repeats, at most MAX_REMEMBERED_SCREENS.
std::vector<ScreenNode> recent_screens_for_publish(const ScreenLayout& layout);

// ---- node-list operations ------------------------------------------------------------------------

void insert_node_front(std::vector<ScreenNode>& nodes, ScreenNode node);
bool node_key_differs(const ScreenNode& node, std::string_view key);
// True the first time a node's key is offered; `seen` then holds it.
bool node_key_first_seen(const ScreenNode& node, std::vector<std::string>& seen);
// Keeps at most the first MAX_REMEMBERED_SCREENS nodes.
void truncate_node_list(std::vector<ScreenNode>& nodes);
// Keeps the first `deleted` entry of each key, then at most MAX_REMEMBERED_SCREENS.
void dedup_deleted_nodes(ScreenLayout& layout);
// No node of `screens` has the node's key, its non-blank device id or its id.
bool node_absent_from_screens(const ScreenLayout& layout, const ScreenNode& node);

}  // namespace korvane::screen_layout

template <>
struct fmt::formatter<korvane::screen_layout::ScreenNodeId> : fmt::formatter<std::string_view> {
    auto format(const korvane::screen_layout::ScreenNodeId& id, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(korvane::screen_layout::to_string(id), ctx);
    }
};
