#include "screen_layout/storage.hpp"

#include "config/damaged_record.hpp"
#include "config/paths.hpp"
#include "record/codec.hpp"
#include "util/fs.hpp"

namespace korvane::screen_layout {

namespace {

ScreenNode upgrade_node(const StoredScreenNodeV2& s) {
    ScreenNode n;
    n.id = s.id;
    n.device_id = s.device_id;
    n.label = s.label;
    n.online = s.online;
    n.enabled = s.enabled;
    n.enabled_version = 1;
    n.geometry_version = 1;
    n.x = s.x;
    n.y = s.y;
    n.w = s.w;
    n.h = s.h;
    n.scale_milli = s.scale_milli;
    return n;
}

StoredScreenNodeV2 from_previous(const PreviousScreenNode& p) { return {p, 1000}; }

StoredScreenNodeV2 from_legacy(const LegacyScreenNode& l) {
    return {{l.id, std::nullopt, l.label, l.online, true, l.x, l.y, l.w, l.h}, 1000};
}

// The older forms carry no layout stamp.
ScreenLayout upgraded_layout(const std::vector<StoredScreenNodeV2>& screens,
                             const std::vector<StoredScreenNodeV2>& deleted,
                             const std::vector<StoredScreenNodeV2>& recent) {
    ScreenLayout layout;
    layout.layout_version = 1;
    layout.screens = upgrade_stored_nodes(screens);
    layout.deleted = upgrade_stored_nodes(deleted);
    layout.recent = upgrade_stored_nodes(recent);
    return layout;
}

template <class Node, class Convert>
std::optional<ScreenLayout> bare_sequence(std::span<const std::uint8_t> bytes, Convert convert) {
    auto nodes = record::decode<std::vector<Node>>(bytes);
    if (!nodes) return std::nullopt;
    std::vector<StoredScreenNodeV2> screens;
    screens.reserve(nodes->size());
    for (const Node& n : *nodes) screens.push_back(convert(n));
    return upgraded_layout(screens, {}, {});
}

}  // namespace

std::vector<ScreenNode> upgrade_stored_nodes(const std::vector<StoredScreenNodeV2>& nodes) {
    std::vector<ScreenNode> out;
    out.reserve(nodes.size());
    for (const StoredScreenNodeV2& s : nodes) out.push_back(upgrade_node(s));
    return out;
}

std::optional<ScreenLayout> decode_stored_screen_layout(std::span<const std::uint8_t> bytes) {
    if (auto v = record::decode<ScreenLayout>(bytes)) return std::move(*v);
    if (auto v = record::decode<StoredScreenLayoutV3>(bytes)) return upgraded_layout(v->screens, v->deleted, v->recent);
    // Version 2 had no list of recent machines; the deleted ones are the ones it remembered.
    if (auto v = record::decode<StoredScreenLayoutV2>(bytes)) {
        return upgraded_layout(v->screens, v->deleted, v->deleted);
    }
    if (auto v = record::decode<StoredScreenLayoutV1>(bytes)) return upgraded_layout(v->screens, {}, {});
    if (auto v = bare_sequence<PreviousScreenNode>(bytes, from_previous)) return v;
    return bare_sequence<LegacyScreenNode>(bytes, from_legacy);
}

ScreenLayout load_screen_layout(std::uint32_t w, std::uint32_t h, std::uint32_t scale_milli, const Clock& clock) {
    std::optional<ScreenLayout> stored;
    if (auto path = config::screen_layout_path()) {
        if (auto bytes = config::read_record_file(*path)) {
            stored = decode_stored_screen_layout(*bytes);
            if (!stored) config::keep_damaged_record(*path, "no known form of the layout decodes");
        }
    }
    ScreenLayout layout = stored ? std::move(*stored) : default_screen_layout(w, h, clock);
    local_screen_layout(layout, w, h, scale_milli, clock);
    return layout;
}

Status save_screen_layout(const ScreenLayout& layout) {
    auto path = config::screen_layout_path();
    if (!path) return {};
    if (auto made = create_private_dirs(path->parent_path()); !made) return made;
    return write_file_atomic(*path, serialize_screen_layout(layout));
}

}  // namespace korvane::screen_layout
