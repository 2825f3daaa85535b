#include "input/router.hpp"

#include <algorithm>
#include <cmath>

#include "logging.hpp"
#include "protocol/wire_message.hpp"
#include "util/numeric.hpp"
#include "util/text.hpp"

namespace korvane::input {

using screen_layout::ScreenLayout;
using screen_layout::ScreenNode;
using screen_layout::ScreenNodeId;

namespace {

constexpr std::string_view kGuardLogTarget = "korvane::input::windows_input::focus_guard";


// What a release of every held entry of the given kinds sends: one item per entry whose screen is an
// online peer. The maps of those kinds end empty.
struct Releases {
    std::vector<InputRouteItem> items;
    std::size_t buttons = 0;
    std::size_t keys = 0;
};

Releases take_releases(InputRouter& r, bool buttons, bool keys) {
    Releases out;
    auto release_item = [&](const ScreenNodeId& screen, protocol::WireMessage msg) {
        if (const ScreenNode* node = online_peer(r.layout, screen))
            out.items.push_back({node->device_id, std::move(msg), *screen_layout::peer_addr(node->id)});
    };
    if (buttons) {
        auto held = r.held_buttons.take_all();
        out.buttons = held.size();
        for (auto& [code, screen] : held) release_item(screen, protocol::MouseRelease{.button = code});
    }
    if (keys) {
        auto held = r.held_keys.take_all();
        out.keys = held.size();
        for (auto& [code, screen] : held) release_item(screen, protocol::KeyRelease{.code = code});
    }
    return out;
}

std::vector<InputRouteItem> logged_releases(InputRouter& r, bool buttons, bool keys, std::string_view reason) {
    if ((!buttons || r.held_buttons.empty()) && (!keys || r.held_keys.empty())) return {};
    auto rel = take_releases(r, buttons, keys);
    logging::info(kLogTarget, "[input:reset] route state cleared reason={} buttons={} keys={} remote_releases={}",
                  reason, rel.buttons, rel.keys, rel.items.size());
    return std::move(rel.items);
}

const ScreenNode* enabled_peer_with_device(const ScreenLayout& layout, std::string_view device_id) {
    for (const auto& n : layout.screens)
        if (!screen_layout::is_local(n.id) && n.device_id == device_id && n.enabled) return &n;
    return nullptr;
}

// Per axis, a position on the old local screen moved proportionally onto the new one (program pixels
// start at the screen's corner).
double rescale_axis(double v, std::uint32_t old_size, std::uint32_t new_size) {
    double scaled = 0;
    if (old_size >= 2 && new_size >= 2)
        scaled = std::min(std::max(v, 0.0), old_size - 1.0) / (old_size - 1.0) * (new_size - 1.0);
    return std::clamp(scaled, 0.0, std::max(new_size - 1.0, 0.0));
}

}  // namespace

PointF screen_center(const ScreenLayout& layout) {
    const ScreenNode* l = screen_layout::local_node(layout);
    if (!l) return {960, 540};
    return {std::round(l->w * 0.5), std::round(l->h * 0.5)};
}

std::optional<std::string> node_device_id(const ScreenLayout& layout, const ScreenNodeId& id) {
    const ScreenNode* n = screen_layout::find_screen_node(layout.screens, id);
    return n ? n->device_id : std::nullopt;
}

std::optional<std::string> local_device_id(const ScreenLayout& layout) {
    return node_device_id(layout, screen_layout::Local{});
}

const ScreenNode* online_peer(const ScreenLayout& layout, const ScreenNodeId& id) {
    if (screen_layout::is_local(id)) return nullptr;
    const ScreenNode* n = screen_layout::find_screen_node(layout.screens, id);
    return n && n->online ? n : nullptr;
}

void set_remote_active(InputRouter& r, bool on) {
    if (on == r.remote_active) return;
    r.env.pointer->set_cursor_visible(!on);
    if (!r.env.guard->command(on)) logging::warn(kGuardLogTarget, "[input:guard] command enqueue failed active={}", on);
    r.remote_active = on;
}

void set_route_target(InputRouter& r, const ScreenNodeId& target, bool remote) {
    r.route_target = target;
    r.active_device_id = node_device_id(r.layout, target);
    set_remote_active(r, remote && !screen_layout::is_local(target));
}

void set_local_route(InputRouter& r, std::optional<std::string> source) {
    r.route_target = screen_layout::Local{};
    r.active_device_id = local_device_id(r.layout);
    r.focus_source_device_id = source ? std::move(source) : r.active_device_id;
    r.remote_world.reset();
    r.anchor.reset();
    r.switch_grace_deadline.reset();
    set_remote_active(r, false);
}

void route_to_local(InputRouter& r) { set_local_route(r, local_device_id(r.layout)); }

ScreenNodeId effective_route_target(const InputRouter& r) {
    if (online_peer(r.layout, r.route_target)) return r.route_target;
    if (!r.active_device_id) return screen_layout::Local{};
    if (r.active_device_id == local_device_id(r.layout)) return screen_layout::Local{};
    for (const auto& n : r.layout.screens)
        if (!screen_layout::is_local(n.id) && n.device_id == r.active_device_id && n.online) return n.id;
    return screen_layout::Local{};
}

std::vector<InputRouteItem> route_state_reset(InputRouter& r, std::string_view reason) {
    return logged_releases(r, true, true, reason);
}

std::vector<InputRouteItem> release_held_keys(InputRouter& r, std::string_view reason) {
    return logged_releases(r, false, true, reason);
}

std::vector<InputRouteItem> release_held_buttons(InputRouter& r, std::string_view reason) {
    return logged_releases(r, true, false, reason);
}

std::optional<InputRouteItem> focus_broadcast(const InputRouter& r, const ScreenNodeId& screen, double x, double y) {
    const ScreenNode* n = screen_layout::find_screen_node(r.layout.screens, screen);
    if (!n || !n->device_id) return std::nullopt;
    if (!screen_layout::is_local(screen)) {
        auto [px, py] = world_to_screen_pixels(*n, x, y);
        x = px;
        y = py;
    }
    const auto px = round_to_i32(std::clamp(x, 0.0, std::max(n->w - 1.0, 0.0)));
    const auto py = round_to_i32(std::clamp(y, 0.0, std::max(n->h - 1.0, 0.0)));
    logging::info(kLogTarget, "[input:focus] broadcast device={} screen={} pos=({}, {})", *n->device_id, screen, px, py);
    return InputRouteItem{
        std::nullopt,
        protocol::InputFocus{.device_id = *n->device_id, .source_device_id = local_device_id(r.layout), .x = px, .y = py},
        std::nullopt};
}

std::optional<InputRouteItem> announce_local_focus(InputRouter& r, double x, double y) {
    const auto local_id = local_device_id(r.layout);
    if (!local_id) return std::nullopt;
    if (screen_layout::is_local(r.route_target) && r.focus_source_device_id == local_id && r.active_device_id == local_id)
        return std::nullopt;
    auto item = focus_broadcast(r, screen_layout::Local{}, x, y);
    route_to_local(r);
    return item;
}

bool apply_focus(InputRouter& r, const std::string& device_id, const std::optional<std::string>& source_device_id,
                 std::int32_t x, std::int32_t y) {
    const std::string owner = source_device_id && !is_blank(*source_device_id) ? *source_device_id : device_id;
    r.active_device_id = device_id;
    r.focus_source_device_id = owner;
    const ScreenNode* local = screen_layout::local_node(r.layout);
    if (local && local->device_id == device_id) {
        set_local_route(r, owner);
        r.last_local_position = PointF{static_cast<double>(x), static_cast<double>(y)};
        return true;
    }
    const ScreenNode* node = enabled_peer_with_device(r.layout, device_id);
    if (!node) {
        logging::info(kLogTarget, "[input:focus] device={} unavailable in current layout", device_id);
        return false;
    }
    const ScreenNode target = *node;
    set_route_target(r, target.id, true);
    r.remote_world = PointF{target.x + pixels_to_world_offset(target.w, target.scale_milli, x),
                            target.y + pixels_to_world_offset(target.h, target.scale_milli, y)};
    r.anchor = r.last_local_position = screen_center(r.layout);
    r.switch_grace_deadline.reset();
    logging::info(kLogTarget, "[input:focus] active_device={} screen={}", device_id, target.id);
    return true;
}

std::vector<InputRouteItem> reset_local_clean_state(InputRouter& r, std::string_view reason) {
    auto rel = take_releases(r, true, true);
    route_to_local(r);
    logging::info(kLogTarget, "[input:reset] local clean state reason={} cleared_keys={} cleared_buttons={}", reason,
                  rel.keys, rel.buttons);
    return std::move(rel.items);
}

void replace_router_layout(InputRouter& r, ScreenLayout layout) {
    std::optional<ScreenNode> old_local;
    if (const ScreenNode* l = screen_layout::local_node(r.layout)) old_local = *l;
    r.layout = std::move(layout);
    const ScreenNode* local = screen_layout::local_node(r.layout);
    if (local && local->online && old_local && !screen_layout::is_local(r.route_target)) {
        auto follow = [&](std::optional<PointF>& p) {
            if (p) p = PointF{rescale_axis(p->x, old_local->w, local->w), rescale_axis(p->y, old_local->h, local->h)};
        };
        follow(r.anchor);
        follow(r.last_local_position);
    }
    if (local && local->online) return;
    bool applied = false;
    if (r.active_device_id) {
        // The position to re-apply: where the pointer is on the active machine's screen.
        PointF at = r.last_local_position.value_or(screen_center(r.layout));
        if (r.active_device_id != local_device_id(r.layout)) {
            at = {};
            const ScreenNode* n = online_peer(r.layout, r.route_target);
            if (n && r.remote_world) {
                auto [px, py] = world_to_screen_pixels(*n, r.remote_world->x, r.remote_world->y);
                at = {static_cast<double>(px), static_cast<double>(py)};
            }
        }
        const std::string active = *r.active_device_id;
        const auto source = r.focus_source_device_id;
        applied = apply_focus(r, active, source, round_to_i32(at.x), round_to_i32(at.y));
    }
    if (!applied) route_to_local(r);
}

}  // namespace korvane::input
