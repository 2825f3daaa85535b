// Switching machines by pointer motion: the local edge test and the switch onto a peer, and the
// remote pointer's motion across a peer's screen, onward to the next screen or back home.
#include <algorithm>
#include <cmath>

#include "input/router.hpp"
#include "logging.hpp"
#include "protocol/wire_message.hpp"

namespace korvane::input {

using screen_layout::ScreenLayout;
using screen_layout::ScreenNode;
using screen_layout::ScreenNodeId;

namespace {

constexpr double kEdgeMargin = 8.0;
constexpr std::chrono::milliseconds kSwitchGrace{120};
constexpr std::chrono::milliseconds kSwitchLogInterval{750};

bool along_vertical(ScreenEdge e) { return e == ScreenEdge::Left || e == ScreenEdge::Right; }

double logical_w(const ScreenNode& n) { return logical_length_f64(n.w, n.scale_milli); }
double logical_h(const ScreenNode& n) { return logical_length_f64(n.h, n.scale_milli); }

// The entry point on peer screen W, in world coordinates, after crossing `edge` of a screen whose span
// along that edge starts at `from_start` with length `from_len`.
PointF peer_entry(const ScreenNode& w, ScreenEdge edge, std::int32_t from_start, double from_len, double along) {
    const double lw = logical_w(w);
    const double lh = logical_h(w);
    PointF e;
    switch (edge) {
        case ScreenEdge::Right: e.x = w.x + entry_inset(lw); break;
        case ScreenEdge::Left: e.x = w.x + std::max(lw - 1, 0.0) - entry_inset(lw); break;
        case ScreenEdge::Top: e.y = w.y + std::max(lh - 1, 0.0) - entry_inset(lh); break;
        case ScreenEdge::Bottom: e.y = w.y + entry_inset(lh); break;
        case ScreenEdge::None: break;
    }
    if (along_vertical(edge))
        e.y = map_along_edge(from_start, from_len, w.y, lh, along);
    else
        e.x = map_along_edge(from_start, from_len, w.x, lw, along);
    return e;
}

InputRouteItem move_item(const ScreenNode& n, std::int32_t px, std::int32_t py) {
    return {n.device_id, protocol::MouseMove{.dx = px, .dy = py}, *screen_layout::peer_addr(n.id)};
}

const SocketAddr& addr_of(const ScreenNode& n) { return *screen_layout::peer_addr(n.id); }

// Switch from the local screen onto peer screen W.
RouteOutcome switch_from_local(InputRouter& r, const ScreenNode& local, const ScreenNode& w, ScreenEdge edge, double x,
                               double y, double along) {
    logging::info(kLogTarget,
                  "[switch:start] local -> {} edge={} local=({},{}) axis={} local_size={}x{} target_rect=({},{} {}x{})",
                  addr_of(w).to_string(), edge_name(edge), x, y, along, local.w, local.h, w.x, w.y, w.w, w.h);
    const PointF entry = along_vertical(edge) ? peer_entry(w, edge, local.y, logical_h(local), along)
                                              : peer_entry(w, edge, local.x, logical_w(local), along);
    RouteOutcome out;
    out.items = route_state_reset(r, "local_to_peer_switch");
    set_route_target(r, w.id, true);
    r.focus_source_device_id = local_device_id(r.layout);
    r.remote_world = entry;
    const PointF a = screen_center(r.layout);
    r.anchor = a;
    r.last_local_position = a;
    r.switch_point = {x, y};
    r.switch_grace_deadline = r.env.clock.now() + kSwitchGrace;
    auto [px, py] = world_to_screen_pixels(w, entry.x, entry.y);
    logging::info(kLogTarget, "[switch:send] local -> {} event=MouseMove{{dx:{},dy:{}}} remote_world=({},{}) warp_local=({},{})",
                  addr_of(w).to_string(), px, py, entry.x, entry.y, a.x, a.y);
    if (auto fb = focus_broadcast(r, w.id, entry.x, entry.y)) out.items.push_back(std::move(*fb));
    out.items.push_back(move_item(w, px, py));
    out.warp = a;
    out.pass_local = false;
    return out;
}

// Switch from remote screen T onto W (a peer or this machine's screen) across `edge` at world point n.
RouteOutcome switch_from_remote(InputRouter& r, const ScreenNode& t, const ScreenNode& w, ScreenEdge edge, PointF n,
                                PointF c) {
    const bool home = screen_layout::is_local(w.id);
    PointF entry;  // world coordinates on a peer
    PointF warp;   // program pixels
    if (home) {
        const double pw = w.w;
        const double ph = w.h;
        switch (edge) {
            case ScreenEdge::Left: warp.x = std::max(pw - 1, 0.0) - entry_inset(pw); break;
            case ScreenEdge::Right: warp.x = entry_inset(pw); break;
            case ScreenEdge::Top: warp.y = std::max(ph - 1, 0.0) - entry_inset(ph); break;
            case ScreenEdge::Bottom: warp.y = entry_inset(ph); break;
            case ScreenEdge::None: break;
        }
        if (along_vertical(edge))
            warp.y = world_offset_to_pixels(w.h, w.scale_milli, map_along_edge(t.y, logical_h(t), w.y, logical_h(w), n.y) - w.y);
        else
            warp.x = world_offset_to_pixels(w.w, w.scale_milli, map_along_edge(t.x, logical_w(t), w.x, logical_w(w), n.x) - w.x);
    } else {
        entry = along_vertical(edge) ? peer_entry(w, edge, t.y, logical_h(t), n.y)
                                     : peer_entry(w, edge, t.x, logical_w(t), n.x);
        warp = screen_center(r.layout);
    }
    const std::string from = addr_of(t).to_string();
    logging::info(kLogTarget, "[switch:start] {} -> {} edge={} next_world=({},{}) source_rect=({},{} {}x{})", from,
                  home ? std::string("local") : addr_of(w).to_string(), edge_name(edge), n.x, n.y, t.x, t.y, t.w, t.h);
    RouteOutcome out;
    out.items = route_state_reset(r, "screen_switch");
    set_route_target(r, w.id, true);
    r.focus_source_device_id = local_device_id(r.layout);
    if (home) {
        r.anchor.reset();
        r.remote_world.reset();
    } else {
        r.anchor = c;
        r.remote_world = entry;
    }
    r.last_local_position = warp;
    r.switch_grace_deadline.reset();
    if (home) {
        logging::info(kLogTarget, "[switch:send] {} -> local event=None warp_local=({},{})", from, warp.x, warp.y);
        if (auto fb = focus_broadcast(r, w.id, warp.x, warp.y)) out.items.push_back(std::move(*fb));
    } else {
        auto [px, py] = world_to_screen_pixels(w, entry.x, entry.y);
        logging::info(kLogTarget,
                      "[switch:send] {} -> {} event=MouseMove{{dx:{},dy:{}}} remote_world=({},{}) warp_local=({},{})",
                      from, addr_of(w).to_string(), px, py, entry.x, entry.y, warp.x, warp.y);
        if (auto fb = focus_broadcast(r, w.id, entry.x, entry.y)) out.items.push_back(std::move(*fb));
        out.items.push_back(move_item(w, px, py));
    }
    out.warp = warp;
    out.pass_local = false;
    return out;
}

std::string node_text(const ScreenNodeId& id) {
    const SocketAddr* a = screen_layout::peer_addr(id);
    return a ? a->to_string() : std::string("local");
}

}  // namespace

bool switch_log_gate(InputRouter& r, const ScreenNodeId& screen, ScreenEdge edge) {
    const auto now = r.env.clock.now();
    auto& g = r.block_log_gate;
    if (g.at && g.screen == screen && g.edge == edge && now - *g.at < kSwitchLogInterval) return false;
    g = BlockLogGate{screen, edge, now};
    return true;
}

RouteOutcome local_edge_test(InputRouter& r, double x, double y, double dx, double dy) {
    const ScreenNode* lp = screen_layout::local_node(r.layout);
    if (!lp) return {};
    const ScreenNode local = *lp;
    const double w = local.w;
    const double h = local.h;
    ScreenEdge edge = ScreenEdge::None;
    if (dx > 0 && x >= w - kEdgeMargin)
        edge = ScreenEdge::Right;
    else if (x <= kEdgeMargin && dx < 0)
        edge = ScreenEdge::Left;
    else if (dy > 0 && y >= h - kEdgeMargin)
        edge = ScreenEdge::Bottom;
    else if (y <= kEdgeMargin && dy < 0)
        edge = ScreenEdge::Top;
    else if (x <= kEdgeMargin && std::abs(dx) < 0.5)  // held against the edge
        edge = ScreenEdge::Left;
    else if (std::abs(dx) < 0.5 && x >= w - kEdgeMargin)
        edge = ScreenEdge::Right;
    else if (y <= kEdgeMargin && std::abs(dy) < 0.5)
        edge = ScreenEdge::Top;
    else if (std::abs(dy) < 0.5 && y >= h - kEdgeMargin)
        edge = ScreenEdge::Bottom;
    if (edge == ScreenEdge::None) return {};
    const double along = along_vertical(edge) ? local.y + pixels_to_world_offset(local.h, local.scale_milli, y)
                                              : local.x + pixels_to_world_offset(local.w, local.scale_milli, x);
    if (!r.held_keys.empty() || !r.held_buttons.empty()) {
        if (switch_log_gate(r, screen_layout::Local{}, edge))
            logging::info(kLogTarget, "[switch:block] local edge={} local=({},{}) reason=held_input", edge_name(edge), x, y);
        return {};
    }
    const ScreenNode* target = find_edge_neighbor(r.layout.screens, screen_layout::Local{}, edge, along);
    if (!target) {
        if (switch_log_gate(r, screen_layout::Local{}, edge))
            logging::info(kLogTarget, "[switch:edge] local edge={} local=({},{}) axis={} no_enabled_online_target",
                          edge_name(edge), x, y, along);
        return {};
    }
    const ScreenNode next = *target;
    return switch_from_local(r, local, next, edge, x, y, along);
}

RouteOutcome remote_screen_switch(InputRouter& r, const ScreenNodeId& target, double dx, double dy) {
    const ScreenNode* tp = screen_layout::find_screen_node(r.layout.screens, target);
    // A peer that went offline counts as gone: its pointer would otherwise stay parked here until the
    // next key or click.
    if (!tp || !tp->online) {
        r.route_target = screen_layout::Local{};
        return {.items = {}, .warp = std::nullopt, .pass_local = false};
    }
    const ScreenNode t = *tp;
    const PointF c = r.anchor.value_or(screen_center(r.layout));
    float kx = 1;
    float ky = 1;
    if (const ScreenNode* l = screen_layout::local_node(r.layout)) {
        auto s = [](const ScreenNode& n) {
            return static_cast<float>(std::clamp(n.scale_milli, screen_layout::kMinScaleMilli, screen_layout::kMaxScaleMilli)) /
                   1000.0f;
        };
        auto side = [](std::uint32_t v) { return static_cast<float>(v == 0 ? 1 : v); };
        kx = std::max(side(t.w) / s(t), 1.0f) / std::max(side(l->w) / s(*l), 1.0f);
        ky = std::max(side(t.h) / s(t), 1.0f) / std::max(side(l->h) / s(*l), 1.0f);
    }
    const double sdx = dx * kx;
    const double sdy = dy * ky;
    RouteOutcome out;
    out.pass_local = false;
    if (std::abs(sdy) < 0.5 && std::abs(sdx) < 0.5) return out;
    const PointF p = r.remote_world.value_or(PointF{t.x + 1.0, t.y + 1.0});
    const PointF n{p.x + sdx, p.y + sdy};
    const auto [edge, along] = world_edge_exit(t, n.x, n.y);
    if (!r.held_keys.empty() || !r.held_buttons.empty()) {
        if (edge != ScreenEdge::None && switch_log_gate(r, target, edge))
            logging::info(kLogTarget, "[switch:block] {} edge={} next_world=({},{}) reason=held_input", node_text(target),
                          edge_name(edge), n.x, n.y);
    } else if (edge != ScreenEdge::None) {
        if (const ScreenNode* w = find_edge_neighbor(r.layout.screens, target, edge, along)) {
            const ScreenNode next = *w;
            return switch_from_remote(r, t, next, edge, n, c);
        }
    }
    const double tw = screen_layout::logical_screen_size(t.w, t.scale_milli);
    const double th = screen_layout::logical_screen_size(t.h, t.scale_milli);
    const PointF q{std::clamp(n.x, static_cast<double>(t.x), t.x + tw - 1),
                   std::clamp(n.y, static_cast<double>(t.y), t.y + th - 1)};
    r.remote_world = q;
    r.last_local_position = c;
    auto [px, py] = world_to_screen_pixels(t, q.x, q.y);
    out.items.push_back(move_item(t, px, py));
    out.warp = c;
    return out;
}

}  // namespace korvane::input
