// The DesktopInput half of the simulated desktop: the input thread that takes every physical and
// injected event through the hooks, the cursor, raw input, and the driver's actions and queries.
#include <algorithm>
#include <cmath>

#include "sim/desktop/state.hpp"

namespace korvane::sim {

namespace desktop_detail {

namespace {

constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorHookNeedsModule = 1428;
constexpr std::size_t kMaxRawRecords = 4096;
constexpr std::uint16_t kVkPacket = 0xE7;

bool is_alt(std::uint16_t vk) { return vk == 0x12 || vk == 0xA4 || vk == 0xA5; }
bool is_ctrl(std::uint16_t vk) { return vk == 0x11 || vk == 0xA2 || vk == 0xA3; }

struct ButtonInfo {
    std::uint32_t down_message, up_message;
    std::uint16_t raw_down, raw_up;
    std::uint16_t xbutton;
};
constexpr ButtonInfo kButtons[] = {
    {win::kWmLButtonDown, win::kWmLButtonUp, win::kRiLeftButtonDown, win::kRiLeftButtonUp, 0},
    {win::kWmRButtonDown, win::kWmRButtonUp, win::kRiRightButtonDown, win::kRiRightButtonUp, 0},
    {win::kWmMButtonDown, win::kWmMButtonUp, win::kRiMiddleButtonDown, win::kRiMiddleButtonUp, 0},
    {win::kWmXButtonDown, win::kWmXButtonUp, win::kRiButton4Down, win::kRiButton4Up, 1},
    {win::kWmXButtonDown, win::kWmXButtonUp, win::kRiButton5Down, win::kRiButton5Up, 2},
};

}  // namespace

win::Point State::clamp_to_screen(win::Point p) const {
    auto m = display.virtual_screen_metrics();
    const int w = std::max(m.cx, 1);
    const int h = std::max(m.cy, 1);
    return {std::clamp(p.x, m.x, m.x + w - 1), std::clamp(p.y, m.y, m.y + h - 1)};
}

void State::enqueue(InputEvent event) {
    events.push_back(std::move(event));
    events_ready.notify_one();
}

void State::input_loop(std::stop_token) {
    std::unique_lock lock(mu);
    for (;;) {
        events_ready.wait(lock, [&] { return stopping || !events.empty(); });
        if (stopping) return;
        auto event = std::move(events.front());
        events.pop_front();
        processing = true;
        process(lock, event);
        processing = false;
        if (events.empty()) idle.notify_all();
    }
}

bool State::run_hooks(std::unique_lock<std::mutex>& lock, win::WParam message, const win::HookRecord& record) {
    const bool keyboard = std::holds_alternative<win::KeyboardHookRecord>(record);
    std::vector<HookEntry> chain;
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if (std::holds_alternative<win::KeyboardHookProc>(it->proc) == keyboard) chain.push_back(*it);
    for (const auto& hook : chain) {
        auto call = [proc = hook.proc, message, record]() -> win::LResult {
            if (const auto* k = std::get_if<win::KeyboardHookProc>(&proc))
                return (*k)(0, message, std::get<win::KeyboardHookRecord>(record));
            return std::get<win::MouseHookProc>(proc)(0, message, std::get<win::MouseHookRecord>(record));
        };
        auto answer = call_in_thread(lock, hook.owner, call, setup.hook_timeout);
        if (stopping) return false;
        if (answer && *answer != 0) return true;
    }
    return false;
}

void State::post_raw_input(std::uint16_t usage, win::RawInput raw) {
    auto reg = raw_registrations.find(usage);
    // Without RIDEV_INPUTSINK a window gets raw input only while it is in the foreground, which no
    // window of the simulated desktop is.
    if (reg == raw_registrations.end() || !(reg->second.flags & win::kRidevInputSink)) return;
    auto w = windows.find(reg->second.target.value);
    ThreadQueue* q = w == windows.end() ? nullptr : queue_of(w->second.info.owner);
    if (!q) return;
    const auto id = next_raw++;
    raw_records.emplace_back(id, std::move(raw));
    if (raw_records.size() > kMaxRawRecords) raw_records.pop_front();
    constexpr win::WParam kRimInputSink = 1;
    q->posted.push_back(win::Message{reg->second.target, win::kWmInput, kRimInputSink, id, tick_ms(), cursor});
    q->wake.notify_all();
}

namespace {
PhysicalEventTime::Kind kind_of(const InputEvent& ev) {
    if (std::holds_alternative<KeyStroke>(ev.what)) return PhysicalEventTime::Kind::Key;
    if (std::holds_alternative<PointerMotion>(ev.what)) return PhysicalEventTime::Kind::Move;
    if (std::holds_alternative<ButtonChange>(ev.what)) return PhysicalEventTime::Kind::Button;
    return PhysicalEventTime::Kind::Wheel;
}
}  // namespace

void State::process(std::unique_lock<std::mutex>& lock, const InputEvent& ev) {
    if (!ev.injected) physical_times.push({kind_of(ev), monotonic_ns()});
    const auto extra32 = static_cast<std::uint32_t>(ev.extra_info);
    const std::uint32_t injected_flag = ev.injected ? win::kLlmhfInjected : 0;
    if (const auto* k = std::get_if<KeyStroke>(&ev.what)) {
        bool alt = false;
        bool ctrl = false;
        for (auto vk : keys_down) {
            alt = alt || is_alt(vk);
            ctrl = ctrl || is_ctrl(vk);
        }
        const bool alt_after = k->up ? alt && !is_alt(k->vk) : alt || is_alt(k->vk);
        const bool sys = (k->up ? alt : alt_after) && !ctrl;
        const std::uint32_t message =
            k->up ? (sys ? win::kWmSysKeyUp : win::kWmKeyUp) : (sys ? win::kWmSysKeyDown : win::kWmKeyDown);
        win::KeyboardHookRecord rec{
            k->vk, k->scan,
            (k->extended ? win::kLlkhfExtended : 0u) | (ev.injected ? win::kLlkhfInjected : 0u) |
                (k->up ? win::kLlkhfUp : 0u) | (alt_after ? win::kLlkhfAltDown : 0u),
            tick_ms(), ev.extra_info};
        if (!run_hooks(lock, message, rec)) {
            if (k->up)
                keys_down.erase(k->vk);
            else
                keys_down.insert(k->vk);
            application.push({message, k->vk, k->scan, k->extended, cursor, 0, 0, ev.injected, ev.extra_info});
        }
        post_raw_input(win::kHidUsageKeyboard,
                       win::RawKeyboard{k->scan,
                                        static_cast<std::uint16_t>((k->up ? win::kRiKeyBreak : 0) |
                                                                   (k->extended ? win::kRiKeyE0 : 0)),
                                        k->vk, message, extra32});
        return;
    }
    if (const auto* m = std::get_if<PointerMotion>(&ev.what)) {
        win::Point target = cursor;
        double next_carry_x = 0;
        double next_carry_y = 0;
        if (m->absolute) {
            target = clamp_to_screen(m->target);
        } else {
            const double factor = std::clamp(speed, 1, 20) / 10.0;
            auto ballistic = [&](std::int32_t v, double carry, double& next_carry) {
                double f = v * factor;
                if (thresholds.acceleration > 0 && thresholds.threshold1 > 0 && std::abs(v) > thresholds.threshold1)
                    f *= 2;
                if (thresholds.acceleration > 1 && thresholds.threshold2 > 0 && std::abs(v) > thresholds.threshold2)
                    f *= 2;
                double total = f + carry;
                double whole = std::trunc(total);
                next_carry = total - whole;
                return static_cast<std::int32_t>(whole);
            };
            const auto sx = ballistic(m->dx, carry_x, next_carry_x);
            const auto sy = ballistic(m->dy, carry_y, next_carry_y);
            target = clamp_to_screen({cursor.x + sx, cursor.y + sy});
        }
        win::MouseHookRecord rec{target, 0, injected_flag, tick_ms(), ev.extra_info};
        if (!run_hooks(lock, win::kWmMouseMove, rec)) {
            const bool moved = target != cursor;
            cursor = target;
            carry_x = next_carry_x;
            carry_y = next_carry_y;
            if (moved) application.push({win::kWmMouseMove, 0, 0, false, cursor, 0, 0, ev.injected, ev.extra_info});
        }
        win::RawMouse raw;
        raw.flags = m->absolute ? (win::kMouseMoveAbsolute | win::kMouseVirtualDesktop) : 0;
        raw.last_x = m->absolute ? m->raw_x : m->dx;
        raw.last_y = m->absolute ? m->raw_y : m->dy;
        raw.extra_information = extra32;
        post_raw_input(win::kHidUsageMouse, raw);
        return;
    }
    if (const auto* b = std::get_if<ButtonChange>(&ev.what)) {
        const auto& info = kButtons[static_cast<std::size_t>(b->button)];
        const std::uint32_t message = b->down ? info.down_message : info.up_message;
        win::MouseHookRecord rec{cursor, static_cast<std::uint32_t>(info.xbutton) << 16, injected_flag, tick_ms(),
                                 ev.extra_info};
        if (!run_hooks(lock, message, rec)) {
            buttons_down[static_cast<std::size_t>(b->button)] = b->down;
            application.push({message, 0, 0, false, cursor, 0, info.xbutton, ev.injected, ev.extra_info});
        }
        win::RawMouse raw;
        raw.button_flags = b->down ? info.raw_down : info.raw_up;
        raw.extra_information = extra32;
        post_raw_input(win::kHidUsageMouse, raw);
        return;
    }
    const auto& w = std::get<WheelTurn>(ev.what);
    const std::uint32_t message = w.horizontal ? win::kWmMouseHWheel : win::kWmMouseWheel;
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(w.delta));
    win::MouseHookRecord rec{cursor, static_cast<std::uint32_t>(word) << 16, injected_flag, tick_ms(), ev.extra_info};
    if (!run_hooks(lock, message, rec))
        application.push({message, 0, 0, false, cursor, w.delta, 0, ev.injected, ev.extra_info});
    win::RawMouse raw;
    raw.button_flags = w.horizontal ? win::kRiMouseHWheel : win::kRiMouseWheel;
    raw.button_data = word;
    raw.extra_information = extra32;
    post_raw_input(win::kHidUsageMouse, raw);
}

namespace {

std::int32_t normalised(std::int32_t p, std::int32_t origin, std::int32_t size) {
    double v = std::round((static_cast<double>(p) - origin) * 65535.0 / std::max(size - 1, 1));
    return static_cast<std::int32_t>(std::clamp(v, 0.0, 65535.0));
}

std::int32_t denormalised(std::int32_t n, std::int32_t origin, std::int32_t size) {
    return origin + static_cast<std::int32_t>(std::lround(std::clamp(n, 0, 65535) * (std::max(size, 1) - 1) / 65535.0));
}

// The events of one SendInput record, in the order Windows takes them apart.
void events_of(State& s, const win::Input& input, std::vector<InputEvent>& out) {
    if (const auto* k = std::get_if<win::KeyboardInput>(&input)) {
        KeyStroke ks;
        ks.extended = (k->flags & win::kKeyEventExtendedKey) != 0;
        ks.up = (k->flags & win::kKeyEventKeyUp) != 0;
        ks.scan = k->scan;
        if (k->flags & win::kKeyEventUnicode)
            ks.vk = kVkPacket;
        else if (k->flags & win::kKeyEventScanCode)
            ks.vk = vk_for_scan(k->scan, ks.extended);
        else
            ks.vk = k->vk;
        out.push_back({ks, true, k->extra_info});
        return;
    }
    const auto& m = std::get<win::MouseInput>(input);
    if (m.flags & win::kMouseEventMove) {
        PointerMotion pm;
        if (m.flags & win::kMouseEventAbsolute) {
            auto v = s.display.virtual_screen_metrics();
            pm.absolute = true;
            pm.raw_x = std::clamp(m.dx, 0, 65535);
            pm.raw_y = std::clamp(m.dy, 0, 65535);
            pm.target = {denormalised(m.dx, v.x, v.cx), denormalised(m.dy, v.y, v.cy)};
        } else {
            pm.dx = m.dx;
            pm.dy = m.dy;
        }
        out.push_back({pm, true, m.extra_info});
    }
    struct Flag {
        std::uint32_t bit;
        PhysicalButton button;
        bool down;
    };
    constexpr Flag kFlags[] = {
        {win::kMouseEventLeftDown, PhysicalButton::Left, true},
        {win::kMouseEventLeftUp, PhysicalButton::Left, false},
        {win::kMouseEventRightDown, PhysicalButton::Right, true},
        {win::kMouseEventRightUp, PhysicalButton::Right, false},
        {win::kMouseEventMiddleDown, PhysicalButton::Middle, true},
        {win::kMouseEventMiddleUp, PhysicalButton::Middle, false},
    };
    for (const auto& f : kFlags)
        if (m.flags & f.bit) out.push_back({ButtonChange{f.button, f.down}, true, m.extra_info});
    for (std::uint32_t bit : {win::kMouseEventXDown, win::kMouseEventXUp}) {
        if (!(m.flags & bit)) continue;
        const bool down = bit == win::kMouseEventXDown;
        if (m.mouse_data & win::kXButton1) out.push_back({ButtonChange{PhysicalButton::X1, down}, true, m.extra_info});
        if (m.mouse_data & win::kXButton2) out.push_back({ButtonChange{PhysicalButton::X2, down}, true, m.extra_info});
    }
    if (m.flags & win::kMouseEventWheel)
        out.push_back({WheelTurn{static_cast<std::int32_t>(m.mouse_data), false}, true, m.extra_info});
    if (m.flags & win::kMouseEventHWheel)
        out.push_back({WheelTurn{static_cast<std::int32_t>(m.mouse_data), true}, true, m.extra_info});
}

}  // namespace

}  // namespace desktop_detail

using namespace desktop_detail;

Desktop::Desktop(const win::Display& display, DesktopSetup setup)
    : state_(std::make_shared<State>(display, setup)) {
    auto m = display.virtual_screen_metrics();
    state_->cursor = state_->clamp_to_screen({m.x + std::max(m.cx, 1) / 2, m.y + std::max(m.cy, 1) / 2});
    state_->input_thread = std::jthread([s = state_.get()](std::stop_token st) { s->input_loop(st); });
}

Desktop::~Desktop() {
    {
        std::lock_guard lock(state_->stream_mu);
        state_->stream = {};
    }
    {
        std::lock_guard lock(state_->mu);
        state_->stopping = true;
        state_->events_ready.notify_all();
        state_->calls_done.notify_all();
    }
    state_->input_thread = {};
}

win::WinResult<win::Point> Desktop::get_cursor_pos() {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->take_failure(DesktopCall::GetCursorPos)) return std::unexpected(win::WinError{*f});
    return state_->cursor;
}

int Desktop::show_cursor(bool show) {
    std::lock_guard lock(state_->mu);
    return state_->display_count += show ? 1 : -1;
}

unsigned Desktop::send_input(std::span<const win::Input> inputs) {
    const auto stamp = monotonic_ns();
    const auto thread = this_thread_id();
    std::vector<InputEvent> events;
    std::chrono::microseconds delay{0};
    unsigned sent = 0;
    {
        std::lock_guard lock(state_->mu);
        auto& s = *state_;
        delay = s.send_input_delay;
        if (!s.take_failure(DesktopCall::SendInput)) {
            for (const auto& in : inputs) {
                s.injected.push({in, thread, stamp});
                events_of(s, in, events);
            }
            for (auto& e : events) s.enqueue(std::move(e));
            sent = static_cast<unsigned>(inputs.size());
        }
    }
    // The caller waits, without the desktop's lock, as a program does while Windows is busy.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    return sent;
}

win::WinResult<win::HookHandle> Desktop::set_windows_hook_ex(win::LowLevelHookProc proc, win::ModuleHandle module,
                                                             win::ThreadId thread) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (auto f = s.take_failure(DesktopCall::SetWindowsHookEx)) return std::unexpected(win::WinError{*f});
    if (thread != 0) return std::unexpected(win::WinError{win::kErrorInvalidParameter});
    if (module.value == 0) return std::unexpected(win::WinError{kErrorHookNeedsModule});
    const bool has_proc = std::visit([](const auto& p) { return static_cast<bool>(p); }, proc);
    if (!has_proc) return std::unexpected(win::WinError{win::kErrorInvalidParameter});
    s.own_queue();
    win::HookHandle handle{s.next_hook++};
    s.hooks.push_back({handle, std::move(proc), this_thread_id()});
    return handle;
}

// Low-level hooks are called one at a time by the input thread, so the next hook needs nothing
// from here.
win::LResult Desktop::call_next_hook_ex(win::HookHandle, int, win::WParam, const win::HookRecord&) { return 0; }

bool Desktop::unhook_windows_hook_ex(win::HookHandle hook) {
    std::lock_guard lock(state_->mu);
    if (state_->take_failure(DesktopCall::UnhookWindowsHookEx)) return false;
    return std::erase_if(state_->hooks, [&](const HookEntry& h) { return h.handle == hook; }) > 0;
}

win::WinResult<void> Desktop::register_raw_input_devices(std::span<const win::RawInputDevice> devices) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (auto f = s.take_failure(DesktopCall::RegisterRawInputDevices)) return std::unexpected(win::WinError{*f});
    for (const auto& d : devices) {
        const bool known = d.usage_page == win::kHidUsagePageGeneric &&
                           (d.usage == win::kHidUsageMouse || d.usage == win::kHidUsageKeyboard);
        const bool remove = (d.flags & win::kRidevRemove) != 0;
        const bool target_ok = remove ? !d.target : (!(d.flags & win::kRidevInputSink) || s.windows.contains(d.target.value));
        if (!known || !target_ok) return std::unexpected(win::WinError{win::kErrorInvalidParameter});
    }
    for (const auto& d : devices) {
        if (d.flags & win::kRidevRemove)
            s.raw_registrations.erase(d.usage);
        else
            s.raw_registrations[d.usage] = {d.target, d.flags};
    }
    return {};
}

win::WinResult<win::RawInput> Desktop::get_raw_input_data(win::LParam raw_input) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (auto f = s.take_failure(DesktopCall::GetRawInputData)) return std::unexpected(win::WinError{*f});
    // Ids are consecutive from the oldest record kept: the record is found by its distance from the
    // front (a scan of the 4096 kept records, under the desktop's one lock, cost microseconds per
    // WM_INPUT and held up the input thread).
    if (!s.raw_records.empty() && raw_input >= s.raw_records.front().first) {
        const auto index = static_cast<std::size_t>(raw_input - s.raw_records.front().first);
        if (index < s.raw_records.size() && s.raw_records[index].first == raw_input) return s.raw_records[index].second;
    }
    return std::unexpected(win::WinError{kErrorInvalidHandle});
}

win::WinResult<int> Desktop::mouse_speed() {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->take_failure(DesktopCall::SystemParametersInfo)) return std::unexpected(win::WinError{*f});
    return state_->speed;
}

win::WinResult<win::MouseThresholds> Desktop::mouse_thresholds() {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->take_failure(DesktopCall::SystemParametersInfo)) return std::unexpected(win::WinError{*f});
    return state_->thresholds;
}

// ---- driver ----

void Desktop::physical_key_event(PhysicalKey key, bool down) {
    std::lock_guard lock(state_->mu);
    state_->enqueue({KeyStroke{key.vk, key.scan, key.extended, !down}, false, 0});
}

void Desktop::physical_move(std::int32_t dx, std::int32_t dy) {
    std::lock_guard lock(state_->mu);
    PointerMotion m;
    m.dx = dx;
    m.dy = dy;
    state_->enqueue({m, false, 0});
}

void Desktop::physical_move_to(std::int32_t x, std::int32_t y) {
    std::lock_guard lock(state_->mu);
    auto v = state_->display.virtual_screen_metrics();
    PointerMotion m;
    m.absolute = true;
    m.target = state_->clamp_to_screen({x, y});
    m.raw_x = normalised(m.target.x, v.x, std::max(v.cx, 1));
    m.raw_y = normalised(m.target.y, v.y, std::max(v.cy, 1));
    state_->enqueue({m, false, 0});
}

void Desktop::physical_button_event(PhysicalButton button, bool down) {
    std::lock_guard lock(state_->mu);
    state_->enqueue({ButtonChange{button, down}, false, 0});
}

void Desktop::physical_wheel(std::int32_t delta, bool horizontal) {
    std::lock_guard lock(state_->mu);
    state_->enqueue({WheelTurn{delta, horizontal}, false, 0});
}

void Desktop::start_move_stream(std::int32_t dx, std::int32_t dy, double rate_hz, std::uint64_t count,
                                std::uint64_t sweep) {
    std::lock_guard lock(state_->stream_mu);
    state_->stream = {};  // stops and joins a running stream
    state_->stream_running = true;
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / std::max(rate_hz, 1e-3)));
    state_->stream = std::jthread([this, dx, dy, period, count, sweep](std::stop_token stop) {
        auto next = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < count && !stop.stop_requested(); ++i) {
            const bool back = sweep > 0 && (i / sweep) % 2 == 1;
            physical_move(back ? -dx : dx, back ? -dy : dy);
            next += period;
            std::this_thread::sleep_until(next);
        }
        state_->stream_running = false;
    });
}

bool Desktop::move_stream_running() { return state_->stream_running; }

void Desktop::teleport(std::int32_t x, std::int32_t y) {
    std::lock_guard lock(state_->mu);
    state_->cursor = state_->clamp_to_screen({x, y});
    state_->carry_x = state_->carry_y = 0;
}

unsigned Desktop::inject_foreign(std::span<const win::Input> inputs) {
    std::vector<InputEvent> events;
    std::lock_guard lock(state_->mu);
    for (const auto& in : inputs) events_of(*state_, in, events);
    for (auto& e : events) state_->enqueue(std::move(e));
    return static_cast<unsigned>(inputs.size());
}

void Desktop::set_pointer_settings(int speed, win::MouseThresholds thresholds) {
    std::lock_guard lock(state_->mu);
    state_->speed = speed;
    state_->thresholds = thresholds;
}

void Desktop::fail_calls(DesktopCall call, int count, std::uint32_t error_code) {
    std::lock_guard lock(state_->mu);
    if (count == 0)
        state_->failures.erase(call);
    else
        state_->failures[call] = {count, error_code};
}

void Desktop::clear_failures() {
    std::lock_guard lock(state_->mu);
    state_->failures.clear();
}

void Desktop::slow_send_input(std::chrono::microseconds delay) {
    std::lock_guard lock(state_->mu);
    state_->send_input_delay = std::max(delay, std::chrono::microseconds{0});
}

bool Desktop::settle(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mu);
    return state_->idle.wait_for(lock, limit, [&] { return state_->events.empty() && !state_->processing; });
}

std::vector<InjectedRecord> Desktop::injected(std::size_t from) {
    std::lock_guard lock(state_->mu);
    return state_->injected.from(from);
}

std::size_t Desktop::injected_count() {
    std::lock_guard lock(state_->mu);
    return state_->injected.total();
}

std::vector<ApplicationEvent> Desktop::application_events(std::size_t from) {
    std::lock_guard lock(state_->mu);
    return state_->application.from(from);
}

std::vector<BroadcastMessage> Desktop::broadcasts() {
    std::lock_guard lock(state_->mu);
    return state_->broadcasts.from(0);
}

std::vector<PhysicalEventTime> Desktop::physical_event_times(std::size_t from) {
    std::lock_guard lock(state_->mu);
    return state_->physical_times.from(from);
}

CursorState Desktop::cursor() {
    std::lock_guard lock(state_->mu);
    return {state_->cursor, state_->display_count};
}

bool Desktop::key_down(std::uint16_t vk) {
    std::lock_guard lock(state_->mu);
    return state_->keys_down.contains(vk);
}

bool Desktop::button_down(PhysicalButton button) {
    std::lock_guard lock(state_->mu);
    return state_->buttons_down[static_cast<std::size_t>(button)];
}

std::size_t Desktop::hook_count() {
    std::lock_guard lock(state_->mu);
    return state_->hooks.size();
}

int Desktop::pointer_speed() {
    std::lock_guard lock(state_->mu);
    return state_->speed;
}

win::MouseThresholds Desktop::pointer_thresholds() {
    std::lock_guard lock(state_->mu);
    return state_->thresholds;
}

}  // namespace korvane::sim
