#include "win/input/hooks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "logging.hpp"
#include "win/input/send.hpp"

namespace korvane::input {

namespace {

constexpr std::uint64_t kMarker = kSelfInjectionMarker;

// Per-event lines carry what was typed or clicked, so they are written only while tracing is on.
template <class... Args>
void trace_line(bool on, fmt::format_string<Args...> f, Args&&... args) {
    if (on) logging::info(kWindowsInputLogTarget, f, std::forward<Args>(args)...);
}

bool nonzero(double v) { return std::abs(v) >= std::numeric_limits<double>::epsilon(); }

std::uint16_t high_word(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }

// The hook's extra buttons (1 and 2 in the high word of mouseData) under the numbering every path
// shares.
std::optional<std::uint8_t> extra_button_code(std::uint32_t mouse_data) {
    switch (high_word(mouse_data)) {
        case 1: return kExtraButton1;
        case 2: return kExtraButton2;
        default: return std::nullopt;
    }
}

struct ButtonMessage {
    std::uint8_t code = 0;
    bool press = false;
};

std::optional<ButtonMessage> button_message(win::WParam message, std::uint32_t mouse_data) {
    switch (message) {
        case win::kWmLButtonDown: return ButtonMessage{0, true};
        case win::kWmLButtonUp: return ButtonMessage{0, false};
        case win::kWmRButtonDown: return ButtonMessage{1, true};
        case win::kWmRButtonUp: return ButtonMessage{1, false};
        case win::kWmMButtonDown: return ButtonMessage{2, true};
        case win::kWmMButtonUp: return ButtonMessage{2, false};
        case win::kWmXButtonDown:
        case win::kWmXButtonUp:
            if (auto code = extra_button_code(mouse_data)) return ButtonMessage{*code, message == win::kWmXButtonDown};
            return std::nullopt;
        default: return std::nullopt;
    }
}

CapturedEvent button_event(std::uint8_t code, bool press) {
    const MouseButton b = button_from_code(code);
    if (press) return ButtonPress{b};
    return ButtonRelease{b};
}

// usButtonFlags bits in the order they are walked, with the button and direction of each.
struct RawButtonBit {
    std::uint16_t bit;
    std::uint8_t code;
    bool press;
};
constexpr RawButtonBit kRawButtonBits[] = {
    {win::kRiLeftButtonDown, 0, true},   {win::kRiLeftButtonUp, 0, false},
    {win::kRiRightButtonDown, 1, true},  {win::kRiRightButtonUp, 1, false},
    {win::kRiMiddleButtonDown, 2, true}, {win::kRiMiddleButtonUp, 2, false},
    {win::kRiButton4Down, kExtraButton1, true}, {win::kRiButton4Up, kExtraButton1, false},
    {win::kRiButton5Down, kExtraButton2, true}, {win::kRiButton5Up, kExtraButton2, false},
};

}  // namespace

bool route_is_remote(InputCapture& c) {
    std::lock_guard lock(c.router_mu);
    return !screen_layout::is_local(c.router.route_target);
}

CaptureHooks::CaptureHooks(win::DesktopInput& input, const win::Display& display, Clock clock, bool trace)
    : clock(std::move(clock)), trace(trace), input_(input), display_(display) {}

void CaptureHooks::store_hook_state(HookState state) {
    std::optional<HookState> old;
    {
        std::lock_guard lock(slot_mu_);
        old = std::exchange(slot_, std::move(state));
    }
}

void CaptureHooks::clear_hook_state() {
    std::optional<HookState> old;
    {
        std::lock_guard lock(slot_mu_);
        old = std::exchange(slot_, std::nullopt);
    }
}

std::optional<HookState> CaptureHooks::hook_state_snapshot() const {
    std::lock_guard lock(slot_mu_);
    if (slot_ && !*slot_) return std::nullopt;
    return slot_;
}

bool CaptureHooks::route_hook_event(const std::optional<HookState>& h, const CapturedEvent& event) {
    if (!h) return true;
    InputCapture& c = **h;
    if (!c.capturing) return true;
    return input_router_handle_event(c, event, std::nullopt);
}

win::LResult CaptureHooks::keyboard_hook_proc(int code, win::WParam message, const win::KeyboardHookRecord& rec) {
    auto pass = [&] { return input_.call_next_hook_ex(win::HookHandle{keyboard_hook_handle.load()}, code, message, rec); };
    if (code != 0) return pass();
    std::optional<HookState> h;
    if (rec.extra_info == kMarker) {
        h = hook_state_snapshot();
        if (h) consume_self_echo(**h);
        trace_line(trace, "[input:hook] vk={} injected=true local_pass=true reason=korvane_marker", rec.vk_code);
        return pass();
    }
    bool have_state = false;
    if (rec.flags & win::kLlkhfInjected) {
        h = hook_state_snapshot();
        have_state = true;
        if (!h) {
            trace_line(trace, "[input:hook] vk={} injected=true local_pass=true reason=no_hook_state", rec.vk_code);
            return pass();
        }
        if (consume_self_echo(**h)) {
            trace_line(trace, "[input:hook] vk={} injected=true local_pass=true reason=self_injected_echo", rec.vk_code);
            return pass();
        }
        // Another program's injected key is shared like a real one.
        trace_line(trace, "[input:hook] vk={} injected=true reason=no_self_echo_pending treating_as_shareable",
                   rec.vk_code);
    }
    const Key key = key_from_vk(rec.vk_code, rec.scan_code, (rec.flags & win::kLlkhfExtended) != 0);
    bool release = false;
    switch (message) {
        case win::kWmKeyDown:
        case win::kWmSysKeyDown: release = false; break;
        case win::kWmKeyUp:
        case win::kWmSysKeyUp: release = true; break;
        default: return pass();
    }
    if (!have_state) h = hook_state_snapshot();
    if (!h) {
        trace_line(trace, "[input:hook:key] vk={} scan={} flags=0x{:x} msg={} local_pass=true reason=no_hook_state",
                   rec.vk_code, rec.scan_code, rec.flags, message);
        return pass();
    }
    InputCapture& c = **h;
    trace_line(trace, "[input:hook:key] vk={} scan={} flags=0x{:x} msg={} key={} capturing={} share_keyboard={}",
               rec.vk_code, rec.scan_code, rec.flags, message, key, c.capturing.load(), c.share_keyboard.load());
    if (!c.capturing) return pass();
    const CapturedEvent event = release ? CapturedEvent{KeyRelease{key}} : CapturedEvent{KeyPress{key}};
    if (input_router_handle_event(c, event, std::nullopt)) return pass();
    return 1;
}

win::LResult CaptureHooks::mouse_hook_proc(int code, win::WParam message, const win::MouseHookRecord& rec) {
    auto pass = [&] { return input_.call_next_hook_ex(win::HookHandle{mouse_hook_handle.load()}, code, message, rec); };
    if (code != 0) return pass();
    const auto now = clock.now();
    const bool injected = (rec.flags & win::kLlmhfInjected) != 0;
    {
        std::lock_guard lock(hook_time_mu_);
        mouse_hook_last_event_ = now;
        if (injected && rec.extra_info == kMarker) marked_injection_last_event_ = now;
    }
    if (injected) {
        if (auto h = hook_state_snapshot()) decrement_if_positive((*h)->move_echo_count);
        return pass();
    }
    const auto h = hook_state_snapshot();
    auto route = [&](const CapturedEvent& event) { return route_hook_event(h, event) ? pass() : 1; };

    if (message == win::kWmMouseMove) {
        const auto mapping = pointer_mapping(display_);
        const auto [x, y] = os_point_to_pixels(mapping, rec.pt.x, rec.pt.y);
        if (raw_mouse_registered && h) {
            InputCapture& c = **h;
            const bool remote = route_is_remote(c);
            const bool recent = raw_move_recent(kRawMoveRecentForHook);
            const bool sharing = c.capturing && c.share_mouse;
            // A device without relative raw motion (a tablet, a remote desktop) moves only through
            // the hook.
            if (remote && !recent) return sharing ? route(MouseMove{x, y}) : pass();
            // Raw input routes the motion while remote and drives the local edge test.
            if (sharing && remote) return 1;
            return pass();
        }
        return route(MouseMove{x, y});
    }
    if (auto b = button_message(message, rec.mouse_data)) {
        if (is_duplicate_button(kButtonSourceHook, b->press, b->code)) {
            if (h && (*h)->capturing && (*h)->share_mouse && route_is_remote(**h)) {
                trace_line(trace, "[input:hook:button] duplicate suppressed button={} press={}", b->code, b->press);
                return 1;
            }
            return pass();
        }
        return route(button_event(b->code, b->press));
    }
    if (message == win::kWmMouseWheel || message == win::kWmMouseHWheel) {
        const bool horizontal = message == win::kWmMouseHWheel;
        const auto notches = wheel_notches(horizontal, static_cast<std::int16_t>(high_word(rec.mouse_data)));
        return route(horizontal ? Wheel{notches, 0} : Wheel{0, notches});
    }
    return pass();
}

std::int64_t CaptureHooks::wheel_notches(bool horizontal, std::int16_t delta) {
    std::lock_guard lock(wheel_mu_);
    std::int32_t& rest = horizontal ? wheel_rest_x_ : wheel_rest_y_;
    // A turn the other way starts afresh: half a notch up then a notch down is one notch down.
    if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) rest = 0;
    const std::int32_t total = rest + delta;
    const std::int32_t notches = total / 120;
    rest = total - notches * 120;
    return notches;
}

win::LResult CaptureHooks::raw_input_wndproc(win::WindowSystem& windows, win::WindowHandle window,
                                             std::uint32_t message, win::WParam wparam, win::LParam lparam) {
    if (message != win::kWmInput) return windows.def_window_proc(window, message, wparam, lparam);
    auto raw = input_.get_raw_input_data(lparam);
    if (!raw) return 0;
    const auto* m = std::get_if<win::RawMouse>(&*raw);
    if (!m) return 0;
    // The core's own warps and injected moves: the mouse hook already let them pass, and routing
    // them would make a driven machine move its own virtual pointer and announce its own focus.
    if (m->extra_information == static_cast<std::uint32_t>(kMarker)) return 0;
    const bool absolute = (m->flags & win::kMouseMoveAbsolute) != 0;
    const double dx = absolute ? 0.0 : m->last_x;
    const double dy = absolute ? 0.0 : m->last_y;
    const auto h = hook_state_snapshot();
    if (!h) return 0;
    InputCapture& c = **h;
    const bool moved = nonzero(dx) || nonzero(dy);
    if (!(c.capturing && c.share_mouse)) {
        if (moved) {
            const auto a = accelerate_raw_delta(dx, dy);
            update_virtual_pointer(a.x, a.y, false);
        }
        return 0;
    }
    const bool remote = route_is_remote(c);
    if (moved) {
        const auto a = accelerate_raw_delta(dx, dy);
        const auto p = update_virtual_pointer(a.x, a.y, remote);
        // The delta goes with local motion too: a pointer pushed on against the edge keeps its
        // position, and without the delta the router would take the push for no motion and never cross.
        const bool pass = input_router_handle_event(c, MouseMove{p.x, p.y}, a);
        if (!pass)
            trace_line(trace, "[input:raw:mouse] routed dx={:.1f} dy={:.1f} virtual=({:.1f},{:.1f}) pass_local=false", dx,
                       dy, p.x, p.y);
    }
    if (!remote) return 0;
    for (const auto& b : kRawButtonBits) {
        if (!(m->button_flags & b.bit)) continue;
        if (is_duplicate_button(kButtonSourceRaw, b.press, b.code)) {
            trace_line(trace, "[input:raw:button] duplicate skipped button={} press={}", b.code, b.press);
            continue;
        }
        if (!input_router_handle_event(c, button_event(b.code, b.press), std::nullopt))
            trace_line(trace, "[input:raw:button] routed flags=0x{:x} pass_local=false", m->button_flags);
    }
    return 0;
}

PointF CaptureHooks::accelerate_raw_delta(double dx, double dy) {
    const int speed = input_.mouse_speed().value_or(10);
    const win::MouseThresholds t = input_.mouse_thresholds().value_or(win::MouseThresholds{});
    const auto mapping = pointer_mapping(display_);
    const auto os = os_virtual_screen(mapping);
    const double os_w = os ? os->width : mapping.width;
    const double os_h = os ? os->height : mapping.height;
    const double scale_x = std::max<double>(mapping.width, 1) / std::max(os_w, 1.0);
    const double scale_y = std::max<double>(mapping.height, 1) / std::max(os_h, 1.0);
    auto step = [&](double v) {
        const int s = std::clamp(speed, 1, 20);
        double f = std::max(s / 10.0, 0.1) * v;
        if (t.acceleration > 0) {
            const double before = std::abs(f);
            if (t.threshold1 > 0 && before > t.threshold1) f *= 2;
            if (t.acceleration != 1 && t.threshold2 > 0 && before > t.threshold2) f *= 2;
        }
        return f;
    };
    const PointF out{step(dx) * scale_x, step(dy) * scale_y};
    std::call_once(acceleration_logged_, [&] {
        logging::info(kWindowsInputLogTarget,
                      "[input:raw:mouse] acceleration settings speed={} threshold1={} threshold2={} acceleration={} "
                      "korvane_scale=({},{}) first_raw=({},{}) first_accelerated=({},{})",
                      speed, t.threshold1, t.threshold2, t.acceleration, scale_x, scale_y, dx, dy, out.x, out.y);
    });
    return out;
}

std::optional<PointF> CaptureHooks::cursor_position() {
    auto p = input::cursor_position(input_, pointer_mapping(display_));
    if (!p) return std::nullopt;
    return PointF{p->first, p->second};
}

PointF CaptureHooks::initial_virtual_pointer() {
    if (auto p = cursor_position()) return *p;
    const auto m = pointer_mapping(display_);
    return {m.width / 2.0, m.height / 2.0};
}

PointF CaptureHooks::update_virtual_pointer(double dx, double dy, bool remote) {
    const auto m = pointer_mapping(display_);
    const double max_x = std::max<std::int64_t>(static_cast<std::int64_t>(m.width) - 1, 1);
    const double max_y = std::max<std::int64_t>(static_cast<std::int64_t>(m.height) - 1, 1);
    std::lock_guard lock(pointer_mu_);
    if (!pointer_) {
        const auto start = initial_virtual_pointer();
        pointer_.emplace();
        pointer_->x = start.x;
        pointer_->y = start.y;
        pointer_->last_call_remote = remote;
    }
    auto& vp = *pointer_;
    // Back from a peer: the local cursor stayed parked while the virtual pointer roamed the peer's
    // screen, so local motion continues from where the cursor really is.
    if (!remote && vp.last_call_remote)
        if (auto c = cursor_position()) {
            vp.x = c->x;
            vp.y = c->y;
        }
    vp.last_call_remote = remote;
    vp.x = std::clamp(vp.x + dx, 0.0, max_x);
    vp.y = std::clamp(vp.y + dy, 0.0, max_y);
    vp.last_raw_move = clock.now();
    if (!vp.first_delta_logged) {
        vp.first_delta_logged = true;
        logging::info(kWindowsInputLogTarget,
                      "[input:raw:mouse] first relative delta dx={:.1f} dy={:.1f} virtual=({:.1f},{:.1f}) screen={}x{}", dx,
                      dy, vp.x, vp.y, m.width, m.height);
    }
    return {vp.x, vp.y};
}

void CaptureHooks::place_virtual_pointer(PointF at) {
    std::lock_guard lock(pointer_mu_);
    if (!pointer_) return;
    pointer_->x = at.x;
    pointer_->y = at.y;
    pointer_->last_call_remote = false;
}

std::optional<PointF> CaptureHooks::virtual_pointer_position() {
    std::lock_guard lock(pointer_mu_);
    if (!pointer_) return std::nullopt;
    return PointF{pointer_->x, pointer_->y};
}

bool CaptureHooks::raw_move_recent(std::chrono::nanoseconds n) {
    if (!raw_mouse_registered) return false;
    std::lock_guard lock(pointer_mu_);
    return pointer_ && pointer_->last_raw_move && clock.now() - *pointer_->last_raw_move <= n;
}

bool CaptureHooks::is_duplicate_button(std::uint8_t source, bool press, std::uint8_t code) {
    const auto now = clock.now();
    std::lock_guard lock(button_mu_);
    auto& last = last_button_;
    const bool duplicate = last.time && last.source != source && last.press == press && last.code == code &&
                           now - *last.time <= kDuplicateButtonWindow;
    last = LastButtonEvent{now, source, press, code};
    return duplicate;
}

std::optional<Clock::steady_time> CaptureHooks::mouse_hook_last_event() {
    std::lock_guard lock(hook_time_mu_);
    return mouse_hook_last_event_;
}

std::optional<Clock::steady_time> CaptureHooks::marked_injection_last_event() {
    std::lock_guard lock(hook_time_mu_);
    return marked_injection_last_event_;
}

}  // namespace korvane::input
