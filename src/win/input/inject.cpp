#include "win/input/inject.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "logging.hpp"
#include "protocol/wire_texts.hpp"
#include "input/incoming_moves.hpp"
#include "util/text.hpp"
#include "win/input/send.hpp"

namespace korvane::input {

namespace {

constexpr std::string_view kCoreTarget = "korvane::core";

MouseButton button_of(std::uint8_t code) { return button_from_code(code); }

template <class T>
void add_once(std::vector<T>& list, T v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

template <class T>
void remove_all(std::vector<T>& list, T v) {
    std::erase(list, v);
}

std::string details_of(const CapturedEvent& e) {
    return std::visit(
        [](const auto& ev) -> std::string {
            using E = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<E, MouseMove>) {
                return fmt::format("x={} y={}", ev.x, ev.y);
            } else if constexpr (std::is_same_v<E, ButtonPress> || std::is_same_v<E, ButtonRelease>) {
                return fmt::format("button={}", button_code(ev.button));
            } else if constexpr (std::is_same_v<E, Wheel>) {
                return fmt::format("dx={} dy={}", ev.delta_x, ev.delta_y);
            } else {
                const auto usage = key_to_hid_usage(ev.key);
                return fmt::format("code={} key={}", usage ? std::to_string(*usage) : std::string("-"), ev.key);
            }
        },
        e);
}

net::IncomingMessage* message_of(InjectItem& item) { return std::get_if<net::IncomingMessage>(&item); }

}  // namespace

std::int64_t scroll_to_notches(std::int64_t v) {
    if (v == 0) return 0;
    if (v > -60 && v < 60) return v > 0 ? 1 : -1;
    return v > 0 ? (v + 60) / 120 : (v - 60) / 120;
}

Injector::Injector(std::shared_ptr<InputCapture> capture, win::DesktopInput& desktop, const win::Display& display,
                   bool trace, std::shared_ptr<DisplayWake> wake)
    : capture_(std::move(capture)), desktop_(desktop), display_(display), trace_(trace), wake_(std::move(wake)) {}

void Injector::simulate_input(const CapturedEvent& event) {
    InputCapture& c = *capture_;
    Status st;
    if (const auto* k = std::get_if<KeyPress>(&event); k || std::holds_alternative<KeyRelease>(event)) {
        const bool release = !k;
        const Key key = k ? k->key : std::get<KeyRelease>(event).key;
        expect_key_echo(c);
        st = send_key_input(desktop_, key, release);
        if (!st) {
            decrement_if_positive(c.key_echo_count);
        } else if (auto usage = key_to_hid_usage(key)) {
            std::lock_guard lock(c.injected_mu);
            if (release) remove_all(c.injected.keys, *usage);
            else add_once(c.injected.keys, *usage);
        }
    } else if (const auto* b = std::get_if<ButtonPress>(&event); b || std::holds_alternative<ButtonRelease>(event)) {
        const bool press = b != nullptr;
        const MouseButton button = b ? b->button : std::get<ButtonRelease>(event).button;
        st = send_mouse_button(desktop_, button, press);
        if (st) {
            std::lock_guard lock(c.injected_mu);
            if (press) add_once(c.injected.buttons, button_code(button));
            else remove_all(c.injected.buttons, button_code(button));
        }
    } else if (const auto* m = std::get_if<MouseMove>(&event)) {
        if (wake_) wake_->before_move();
        expect_cursor_echo(c, m->x, m->y, true);
        st = move_cursor_absolute(desktop_, pointer_mapping(display_), m->x, m->y);
        if (!st) decrement_if_positive(c.move_echo_count);
    } else if (const auto* w = std::get_if<Wheel>(&event)) {
        constexpr auto lo = std::numeric_limits<std::int16_t>::min();
        constexpr auto hi = std::numeric_limits<std::int16_t>::max();
        auto step = [&](std::int64_t notches, std::uint32_t flags) -> Status {
            if (notches == 0) return {};
            if (notches < lo || notches > hi) return fail("Could not simulate event");
            return send_wheel_input(desktop_, flags, static_cast<std::int32_t>(notches * 120));
        };
        st = step(w->delta_x, win::kMouseEventHWheel);
        if (st) st = step(w->delta_y, win::kMouseEventWheel);
    }
    if (!st) logging::error(kLogTarget, "Input simulate error: {}", st.error().text);
}

void Injector::log_injected(std::string_view event, const std::string& details, Clock::steady_time started) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(capture_->env.clock.now() - started).count();
    logging::info(kLogTarget, "[input:inject] event={} {} elapsed_us={}", event, details, us);
}

void Injector::dispatch(const net::IncomingMessage& item) {
    using namespace protocol;
    const auto& msg = item.message;
    if (trace_ && logging::enabled(logging::Level::Info, kCoreTarget)) {
        logging::info(kCoreTarget, "[input:incoming:inject] addr={} frame={} msg={}", item.addr.to_string(),
                      format_optional_frame(item.frame), format_message_summary(msg));
    }
    std::optional<CapturedEvent> event;
    std::string_view name = message_kind_name(msg);
    if (const auto* m = std::get_if<protocol::MouseMove>(&msg)) {
        event = input::MouseMove{static_cast<double>(m->dx), static_cast<double>(m->dy)};
    } else if (const auto* p = std::get_if<MousePress>(&msg)) {
        event = ButtonPress{button_of(p->button)};
    } else if (const auto* r = std::get_if<MouseRelease>(&msg)) {
        event = ButtonRelease{button_of(r->button)};
    } else if (const auto* s = std::get_if<Scroll>(&msg)) {
        event = Wheel{scroll_to_notches(s->dx), scroll_to_notches(s->dy)};
    } else if (holds<protocol::KeyPress>(msg) || holds<protocol::KeyRelease>(msg)) {
        const bool press = holds<protocol::KeyPress>(msg);
        const std::uint32_t code =
            press ? std::get<protocol::KeyPress>(msg).code : std::get<protocol::KeyRelease>(msg).code;
        auto key = hid_usage_to_key(code);
        if (!key) {
            logging::warn(kLogTarget, "Ignoring unsupported key code {}", code);
            return;
        }
        if (press) event = input::KeyPress{*key};
        else event = input::KeyRelease{*key};
    } else if (const auto* f = std::get_if<InputFocus>(&msg)) {
        release_injected_state("input_focus");
        focus(*f);
        return;
    } else if (holds<ReleaseCursor>(msg)) {
        route_to_local_locked(*capture_);
        logging::info(kLogTarget, "Cursor released back to local");
        return;
    } else {
        return;
    }
    const auto started = capture_->env.clock.now();
    simulate_input(*event);
    note_holder(item, std::holds_alternative<input::KeyPress>(*event) || std::holds_alternative<ButtonPress>(*event));
    // Per-key lines would put typed text in the log: keys show only while tracing.
    const bool key_event = std::holds_alternative<input::KeyPress>(*event) || std::holds_alternative<input::KeyRelease>(*event);
    if (key_event && !trace_) return;
    log_injected(name, details_of(*event), started);
}

void Injector::note_holder(const net::IncomingMessage& item, bool press) {
    InputCapture& c = *capture_;
    std::lock_guard lock(c.injected_mu);
    auto& s = c.injected;
    if (s.keys.empty() && s.buttons.empty()) {
        s.holders.clear();
        return;
    }
    if (!press) return;
    std::string holder = item.device_id && !is_blank(*item.device_id) ? std::string(trim(*item.device_id)) : item.addr.to_string();
    if (std::find(s.holders.begin(), s.holders.end(), holder) == s.holders.end()) s.holders.push_back(std::move(holder));
}

bool Injector::holds_presses_of(const std::string& machine) {
    InputCapture& c = *capture_;
    std::lock_guard lock(c.injected_mu);
    const auto& h = c.injected.holders;
    return std::find(h.begin(), h.end(), machine) != h.end();
}

void Injector::release_injected_state(std::string_view reason) {
    InputCapture& c = *capture_;
    InjectedInputState held;
    {
        std::lock_guard lock(c.injected_mu);
        held = std::exchange(c.injected, {});
    }
    logging::info(kLogTarget, "[input:reset] release injected input state reason={} mouse_buttons={} keys={}", reason,
                  held.buttons.size(), held.keys.size());
    for (std::uint8_t b : held.buttons) simulate_input(ButtonRelease{button_of(b)});
    for (std::uint32_t usage : held.keys) {
        if (auto key = hid_usage_to_key(usage)) simulate_input(input::KeyRelease{*key});
    }
}

void Injector::focus(const protocol::InputFocus& f) {
    InputCapture& c = *capture_;
    std::lock_guard lock(c.router_mu);
    const bool applied = apply_focus(c.router, f.device_id, f.source_device_id, f.x, f.y);
    logging::info(kLogTarget, "[input:focus] remote focus device={} source={} pos=({}, {}) applied={}",
                  protocol::log_safe(f.device_id), protocol::log_safe(f.source_device_id.value_or("-")), f.x, f.y,
                  applied);
}

void inject_worker(Receiver<InjectItem>& rx, const std::atomic<bool>& running, Injector& injector) {
    std::deque<InjectItem> pending;
    const bool trace = injector.trace();
    while (running.load()) {
        std::optional<InjectItem> item;
        if (!pending.empty()) {
            item = std::move(pending.front());
            pending.pop_front();
        } else {
            bool timed_out = false;
            item = rx.receive_blocking(kInjectWait, &timed_out);
            if (!item) {
                if (timed_out) continue;
                return;  // closed and drained
            }
        }
        if (auto* release = std::get_if<ReleaseInjected>(&*item)) {
            if (!release->departed || injector.holds_presses_of(*release->departed))
                injector.release_injected_state(release->reason);
            continue;
        }
        auto& message = std::get<net::IncomingMessage>(*item);
        coalesce_moves(message, pending, rx, "inject-pending", "inject-try_recv", trace, message_of);
        injector.dispatch(message);
    }
}

InjectWorker::InjectWorker(Receiver<InjectItem> rx, std::shared_ptr<Injector> injector)
    : thread_(std::nullopt, [rx = std::move(rx), injector = std::move(injector)](PartThread::Run run) mutable {
          inject_worker(rx, run.running(), *injector);
      }) {}

}  // namespace korvane::input
