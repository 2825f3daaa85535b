#include "input/capture.hpp"

#include <cmath>
#include <limits>

#include "logging.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::input {

using screen_layout::ScreenNodeId;

namespace {

constexpr std::string_view kCoreLogTarget = "korvane::core";
constexpr std::string_view kGuardLogTarget = "korvane::input::windows_input::focus_guard";

// Per-event lines carry what was typed, so they are written only while input tracing is on. Lines
// whose arguments build strings (addresses, message summaries) test `c.env.trace` first: those
// arguments are made before the call, on every routed event, and cost more than the routing itself.
template <class... Args>
void trace(const InputCapture& c, fmt::format_string<Args...> f, Args&&... args) {
    if (c.env.trace) logging::info(kLogTarget, f, std::forward<Args>(args)...);
}

std::string target_text(const ScreenNodeId& id) {
    const SocketAddr* a = screen_layout::peer_addr(id);
    return a ? a->to_string() : std::string("local");
}

void arm(std::atomic<std::uint32_t>& counter) {
    auto v = counter.load();
    while (!counter.compare_exchange_weak(v, std::min(v + 1, kMaxPendingEchoes))) {
    }
}

std::int32_t wheel_units(std::int64_t notches) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 120;
    const std::int64_t units = notches > kMax    ? std::numeric_limits<std::int64_t>::max()
                               : notches < -kMax ? std::numeric_limits<std::int64_t>::min()
                                                 : notches * 120;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(units, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// Key and button routes: one item to an online peer, nothing for this machine, a blocked line for a
// peer that is gone.
template <class Msg>
void route_to(InputCapture& c, RouteOutcome& out, const ScreenNodeId& target, Msg msg, std::string_view what,
              std::string_view code_name, std::uint32_t code, std::string_view reason) {
    auto& r = c.router;
    if (screen_layout::is_local(target)) {
        out.pass_local = true;
        return;
    }
    out.pass_local = false;
    if (const auto* node = online_peer(r.layout, target)) {
        if (c.env.trace)
            trace(c, "[input:{}-route] {} {}={} target={} {}", code_name == "code" ? "key" : "button", what, code_name,
                  code, target_text(target), reason);
        out.items.push_back({node->device_id, std::move(msg), *screen_layout::peer_addr(target)});
    } else if (c.env.trace) {
        trace(c, "[input:{}-route] {} {}={} blocked_local=true reason=peer_unavailable target={}",
              code_name == "code" ? "key" : "button", what, code_name, code, target_text(target));
    }
}

void announce_if_local(InputRouter& r, RouteOutcome& out, std::optional<PointF> at) {
    if (!out.pass_local) return;
    const PointF p = at ? *at : r.last_local_position.value_or(screen_center(r.layout));
    if (auto item = announce_local_focus(r, p.x, p.y)) out.items.push_back(std::move(*item));
}

RouteOutcome key_event(InputCapture& c, Key key, bool release) {
    std::lock_guard lock(c.router_mu);
    auto& r = c.router;
    const std::string_view what = release ? "release" : "press";
    RouteOutcome out;
    bool untracked_release = false;
    if (is_duplicate_key(c, release, key)) {
        out.pass_local = screen_layout::is_local(effective_route_target(r));
        trace(c, "[input:key-dedupe] {}={} local_pass={} reason=duplicate_capture_path", what, key, out.pass_local);
        return out;
    }
    if (consume_self_echo(c)) {
        trace(c, "[input:key] {}={} local_pass=true reason=self_injected_echo", what, key);
        return out;
    }
    if (!c.share_keyboard) {
        trace(c, "[input:key] {}={} local_pass=true reason=keyboard_sharing_disabled", what, key);
        return out;
    }
    const auto code = key_to_hid_usage(key);
    if (!code) {
        out.pass_local = screen_layout::is_local(effective_route_target(r));
        trace(c, "[input:key] unsupported key {} {} pass_local={}", what, key, out.pass_local);
    } else {
        auto send = [&](const ScreenNodeId& target, std::string_view reason) {
            if (release)
                route_to(c, out, target, protocol::KeyRelease{.code = *code}, what, "code", *code, reason);
            else
                route_to(c, out, target, protocol::KeyPress{.code = *code}, what, "code", *code, reason);
        };
        if (!release) {
            if (const ScreenNodeId* held = r.held_keys.find(*code)) {
                send(*held, "reason=held_key");  // auto-repeat follows the first press
            } else {
                auto t = effective_route_target(r);
                r.held_keys.set(*code, t);
                send(t, "");
            }
        } else if (auto held = r.held_keys.take(*code)) {
            send(*held, "reason=held_key");
        } else {
            send(effective_route_target(r), "");
            // The key went down while nothing tracked it (capture or sharing off, a desktop reset):
            // it may be down here, and a release kept from this desktop would leave it stuck. It
            // passes after the focus announcement, which must not pull the route home.
            untracked_release = true;
        }
    }
    announce_if_local(r, out, std::nullopt);
    out.pass_local = out.pass_local || untracked_release;
    trace(c, "[input:key] {}={} routed_events={} active_remote={} pass_local={}", what, key, out.items.size(),
          !screen_layout::is_local(r.route_target), out.pass_local);
    return out;
}

RouteOutcome button_event(InputCapture& c, MouseButton button, bool press) {
    std::lock_guard lock(c.router_mu);
    auto& r = c.router;
    RouteOutcome out;
    if (!c.share_mouse) return out;
    const auto code = button_code(button);
    const std::string_view what = press ? "press" : "release";
    bool untracked_release = false;
    auto send = [&](const ScreenNodeId& target, std::string_view reason) {
        if (press)
            route_to(c, out, target, protocol::MousePress{.button = code}, what, "button", code, reason);
        else
            route_to(c, out, target, protocol::MouseRelease{.button = code}, what, "button", code, reason);
    };
    if (press) {
        if (const ScreenNodeId* held = r.held_buttons.find(code)) {
            if (c.env.trace)
                trace(c, "[input:button-route] duplicate press button={} ignored target={}", code, target_text(*held));
            out.pass_local = screen_layout::is_local(*held);
        } else {
            auto t = effective_route_target(r);
            r.held_buttons.set(code, t);
            send(t, "");
        }
    } else if (auto held = r.held_buttons.take(code)) {
        send(*held, "reason=held_button");
    } else {
        auto t = effective_route_target(r);
        if (c.env.trace && !screen_layout::is_local(t))
            trace(c, "[input:button-route] release button={} forwarded reason=no_matching_press target={}", code,
                  target_text(t));
        send(t, "reason=no_matching_press");
        // As for keys: a button that went down untracked comes up here too.
        untracked_release = true;
    }
    announce_if_local(r, out, std::nullopt);
    out.pass_local = out.pass_local || untracked_release;
    return out;
}

RouteOutcome wheel_event(InputCapture& c, const Wheel& w) {
    std::lock_guard lock(c.router_mu);
    auto& r = c.router;
    RouteOutcome out;
    if (!c.share_mouse) return out;
    protocol::Scroll scroll{.dx = wheel_units(w.delta_x), .dy = wheel_units(w.delta_y)};
    auto t = effective_route_target(r);
    if (const auto* node = online_peer(r.layout, t)) {
        if (c.env.trace)
            trace(c, "[input:send] target={} event={}", target_text(t), protocol::format_message_summary(scroll));
        out.items.push_back({node->device_id, scroll, *screen_layout::peer_addr(t)});
        out.pass_local = false;
        return out;
    }
    // The route points at a peer that is gone and no other screen carries its device: the step is lost.
    out.pass_local = screen_layout::is_local(r.route_target);
    announce_if_local(r, out, std::nullopt);
    return out;
}

// The echo of the core's own warp or injected move: passes untouched.
bool consume_move_echo(InputCapture& c, double x, double y) {
    if (c.move_echo_count.load() == 0) return false;
    std::lock_guard lock(c.move_echo_mu);
    auto& e = c.move_echo;
    if (!e.deadline) {
        c.move_echo_count = 0;
        return false;
    }
    if (*e.deadline < c.env.clock.now()) {
        c.move_echo_count = 0;
        e.deadline.reset();
        return false;
    }
    const bool matches = e.any_position || (std::abs(x - e.x) <= 1 && std::abs(y - e.y) <= 1);
    return matches && decrement_if_positive(c.move_echo_count);
}

double distance(PointF a, PointF b) { return std::hypot(a.x - b.x, a.y - b.y); }

RouteOutcome move_event(InputCapture& c, const MouseMove& m, std::optional<PointF> raw) {
    RouteOutcome out;
    if (!c.share_mouse) return out;
    if (consume_move_echo(c, m.x, m.y)) return out;
    std::lock_guard lock(c.router_mu);
    auto& r = c.router;
    const bool was_local = screen_layout::is_local(r.route_target);
    if (was_local) {
        if (!r.last_local_position) {
            r.last_local_position = PointF{m.x, m.y};
        } else {
            const double dx = m.x - r.last_local_position->x;
            const double dy = m.y - r.last_local_position->y;
            if (raw || std::abs(dx) >= 0.5 || std::abs(dy) >= 0.5) {
                r.last_local_position = PointF{m.x, m.y};
                out = local_edge_test(r, m.x, m.y, dx, dy);
            }
        }
    } else {
        const ScreenNodeId target = r.route_target;
        if (raw) {
            out = remote_screen_switch(r, target, raw->x, raw->y);
        } else {
            const PointF a = r.anchor.value_or(screen_center(r.layout));
            const PointF p{m.x, m.y};
            if (r.switch_grace_deadline && *r.switch_grace_deadline > r.env.clock.now() &&
                distance(p, r.switch_point) < distance(p, a)) {
                // A stale position from before the first warp: park the pointer again.
                out.warp = a;
            } else {
                r.switch_grace_deadline.reset();
                out = remote_screen_switch(r, target, m.x - a.x, m.y - a.y);
            }
        }
    }
    out.pass_local = was_local && screen_layout::is_local(r.route_target) && out.items.empty();
    if (out.pass_local) announce_if_local(r, out, PointF{m.x, m.y});
    if (c.env.trace) {
        const std::string delta = raw ? fmt::format("delta=({},{})", raw->x, raw->y) : "delta=none";
        const std::string warp = out.warp ? fmt::format("warp=({},{})", out.warp->x, out.warp->y) : "warp=none";
        const std::string first =
            out.items.empty() ? "target=local msg=none"
                              : fmt::format("target={} msg={}", out.items[0].target ? out.items[0].target->to_string() : "all",
                                            protocol::format_message_summary(out.items[0].msg));
        logging::info(kLogTarget, "[input:route:mouse] raw=({},{}) {} routed_events={} pass_local={} {} first={}", m.x,
                      m.y, delta, out.items.size(), out.pass_local, warp, first);
    }
    return out;
}

}  // namespace

InputCapture::InputCapture(RouterEnv e, screen_layout::ScreenLayout layout, Sender<InputRouteItem> tx, CaptureScreen s)
    : env(e), screen(s), router(e, std::move(layout)), route_tx(std::move(tx)) {}

bool decrement_if_positive(std::atomic<std::uint32_t>& counter) {
    auto v = counter.load();
    while (v > 0)
        if (counter.compare_exchange_weak(v, v - 1)) return true;
    return false;
}

void expect_cursor_echo(InputCapture& c, double x, double y, bool any_position) {
    arm(c.move_echo_count);
    std::lock_guard lock(c.move_echo_mu);
    c.move_echo = MoveEchoRecord{c.env.clock.now() + kEchoLifetime, x, y, any_position};
}

void expect_key_echo(InputCapture& c) {
    arm(c.key_echo_count);
    std::lock_guard lock(c.key_echo_mu);
    c.key_echo_deadline = c.env.clock.now() + kEchoLifetime;
}

bool consume_self_echo(InputCapture& c) {
    if (c.key_echo_count.load() == 0) return false;
    std::lock_guard lock(c.key_echo_mu);
    if (!c.key_echo_deadline) {
        c.key_echo_count = 0;
        return false;
    }
    if (*c.key_echo_deadline < c.env.clock.now()) {
        c.key_echo_count = 0;
        c.key_echo_deadline.reset();
        return false;
    }
    return decrement_if_positive(c.key_echo_count);
}

bool is_duplicate_key(InputCapture& c, bool release, Key key) {
    const auto code = key_to_hid_usage(key);
    if (!code) return false;
    const auto now = c.env.clock.now();
    std::lock_guard lock(c.key_dedupe_mu);
    // One record per kind and code: with a single record for all keys, two keys typed within 18 ms
    // replace each other and the second path's copy of each gets through.
    auto& seen = c.key_dedupe.seen[release ? 1 : 0][*code];
    const bool duplicate = seen && now - *seen <= kKeyDuplicateWindow;
    seen = now;
    return duplicate;
}

RouteOutcome compute_route(InputCapture& c, const CapturedEvent& event, std::optional<PointF> raw_delta) {
    return std::visit(
        [&](const auto& e) -> RouteOutcome {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, KeyPress>) return key_event(c, e.key, false);
            if constexpr (std::is_same_v<E, KeyRelease>) return key_event(c, e.key, true);
            if constexpr (std::is_same_v<E, ButtonPress>) return button_event(c, e.button, true);
            if constexpr (std::is_same_v<E, ButtonRelease>) return button_event(c, e.button, false);
            if constexpr (std::is_same_v<E, Wheel>) return wheel_event(c, e);
            if constexpr (std::is_same_v<E, MouseMove>) return move_event(c, e, raw_delta);
        },
        event);
}

bool finish_route(InputCapture& c, RouteOutcome out) {
    if (out.warp) {
        const auto [x, y] = *out.warp;
        const auto os = c.env.pointer->pointer_to_os(x, y);
        // While remote the hooks swallow the motion they route, so the pointer is mostly parked at
        // the anchor already. A warp onto it would move nothing, yet put one more injected move
        // through every low-level hook and raw input reader of the desktop for each routed move:
        // twice the desktop's event rate at 8 kHz. Only a pointer off the warp point is moved (no
        // echo is armed otherwise, so no later move is taken for one).
        bool placed = c.env.pointer->cursor_os_position() == os;
        if (!placed) {
            expect_cursor_echo(c, x, y, false);
            placed = c.env.pointer->move_cursor_absolute(x, y).has_value();
            if (!placed) decrement_if_positive(c.move_echo_count);
        }
        if (placed) {
            bool moved = false;
            {
                std::lock_guard lock(c.guard_anchor_mu);
                if (c.last_guard_anchor != os) {
                    c.last_guard_anchor = os;
                    moved = true;
                }
            }
            if (moved && !c.env.guard->anchor(x, y))
                logging::warn(kGuardLogTarget, "[input:guard] anchor enqueue failed x={} y={}", x, y);
        }
    }
    send_route_items(c, std::move(out.items));
    return out.pass_local;
}

void send_route_items(InputCapture& c, std::vector<InputRouteItem> items) {
    if (items.empty()) return;
    std::lock_guard lock(c.route_tx_mu);
    for (auto& item : items) {
        if (!c.route_tx) return;
        if (c.env.trace)
            trace(c, "[input:route:emit] target={} msg={}", item.target ? item.target->to_string() : "all",
                  protocol::format_message_summary(item.msg));
        if (c.route_tx->try_send(std::move(item)).status == SendStatus::Closed) {
            c.route_tx.reset();
            logging::error(kLogTarget, "Failed to send input event");
        }
    }
}

bool input_router_handle_event(InputCapture& c, const CapturedEvent& event, std::optional<PointF> raw_delta) {
    return finish_route(c, compute_route(c, event, raw_delta));
}

bool route_captured_event(InputCapture& c, const CapturedEvent& event) {
    return input_router_handle_event(c, event, std::nullopt);
}

bool any_shared_device(const std::vector<protocol::InputDeviceInfo>& devices, protocol::InputDeviceKind kind) {
    return std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.kind == kind && d.shared; });
}

void apply_input_capture_settings(InputCapture& c, const std::vector<protocol::InputDeviceInfo>& devices) {
    const bool mouse = any_shared_device(devices, protocol::InputDeviceKind::Mouse);
    const bool keyboard = any_shared_device(devices, protocol::InputDeviceKind::Keyboard);
    logging::info(kCoreLogTarget, "[core] input capture settings: mouse={} keyboard={} devices={}", mouse, keyboard,
                  devices.size());
    const bool had_mouse = c.share_mouse.exchange(mouse);
    const bool had_keyboard = c.share_keyboard.exchange(keyboard);
    std::vector<InputRouteItem> items;
    {
        std::lock_guard lock(c.router_mu);
        auto& r = c.router;
        // A kind no longer routed would leave its held entries behind: their releases now pass
        // locally, the peer keeps the keys down and the stale entries block every later switch.
        if (had_keyboard && !keyboard) items = release_held_keys(r, "keyboard_sharing_disabled");
        if (had_mouse && !mouse) {
            auto more = release_held_buttons(r, "mouse_sharing_disabled");
            items.insert(items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        if (!had_mouse && mouse) {
            if (!screen_layout::is_local(r.route_target))
                logging::info(kLogTarget, "[input:capture] mouse sharing enabled; reset stale remote cursor state to local");
            route_to_local(r);
        }
    }
    send_route_items(c, std::move(items));
}

void stop_input_capture(InputCapture& c) {
    c.capturing = false;
    std::vector<InputRouteItem> items;
    {
        std::lock_guard lock(c.router_mu);
        items = route_state_reset(c.router, "capture_stopped");
        route_to_local(c.router);
    }
    send_route_items(c, std::move(items));
}

void route_to_local_locked(InputCapture& c) {
    std::lock_guard lock(c.router_mu);
    route_to_local(c.router);
}

void publish_layout_to_router(InputCapture& c, const screen_layout::ScreenLayout& layout) {
    std::lock_guard lock(c.router_mu);
    replace_router_layout(c.router, screen_layout::clone_screen_layout(layout));
}

std::pair<std::optional<std::string>, std::optional<std::string>> router_focus(InputCapture& c) {
    std::lock_guard lock(c.router_mu);
    const auto& r = c.router;
    // Before any focus was set the route itself says where input goes and this machine is its source.
    return {r.active_device_id ? r.active_device_id : node_device_id(r.layout, r.route_target),
            r.focus_source_device_id ? r.focus_source_device_id : local_device_id(r.layout)};
}

}  // namespace korvane::input
