#include "win/input/focus_guard.hpp"

#include <map>
#include <system_error>
#include <utility>

#include "logging.hpp"
#include "util/overloaded.hpp"
#include "win/input/send.hpp"

namespace korvane::input {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kGuardLog = "korvane::input::windows_input::focus_guard";
constexpr auto kPumpInterval = 8ms;
constexpr auto kKeyWait = 250ms;

constexpr std::uint32_t kWmImeStartComposition = 0x010D;
constexpr std::uint32_t kWmImeEndComposition = 0x010E;
constexpr std::uint32_t kWmImeComposition = 0x010F;
constexpr std::uint32_t kWmImeSetContext = 0x0281;
constexpr std::uint32_t kWmImeNotify = 0x0282;
constexpr std::uint32_t kWmImeChar = 0x0286;
constexpr std::uint32_t kWmImeKeyDown = 0x0290;
constexpr std::uint32_t kWmImeKeyUp = 0x0291;

constexpr std::int32_t kGuardSide = 24;

std::string hex(std::uint64_t v) { return fmt::format("{:x}", v); }

// The window class outlives any one guard (Windows keeps it for the process: a guard made later
// finds it registered), and the window's user data holds the value 1 that the guard is made with, so
// the class procedure finds the guard of the window it is called for here. A guard enters its window
// when it makes it and leaves once its worker, the only thread that runs the procedure, has ended.
class GuardWindows {
public:
    using Key = std::pair<const win::WindowSystem*, std::uint64_t>;
    static GuardWindows& instance() {
        static GuardWindows table;
        return table;
    }
    void enter(const win::WindowSystem* windows, win::WindowHandle window, WindowsFocusGuard* guard) {
        std::lock_guard lock(mu_);
        by_window_[{windows, window.value}] = guard;
    }
    void leave(const win::WindowSystem* windows, win::WindowHandle window) {
        std::lock_guard lock(mu_);
        by_window_.erase({windows, window.value});
    }
    WindowsFocusGuard* find(const win::WindowSystem* windows, win::WindowHandle window) {
        std::lock_guard lock(mu_);
        auto it = by_window_.find({windows, window.value});
        return it == by_window_.end() ? nullptr : it->second;
    }

private:
    std::mutex mu_;
    std::map<Key, WindowsFocusGuard*> by_window_;
};

// Per-event lines name the keys typed, so they are written only while tracing is on.
template <class... Args>
void trace_line(bool on, fmt::format_string<Args...> f, Args&&... args) {
    if (on) logging::info(kGuardLog, f, std::forward<Args>(args)...);
}

}  // namespace

void disable_window_ime(win::WindowSystem& windows, win::WindowHandle window) {
    if (auto ctx = windows.imm_associate_context(window, win::ImeContext{}))
        windows.imm_notify_ime(ctx, win::kNiCompositionStr, win::kCpsCancel, 0);
}

WindowsFocusGuard::WindowsFocusGuard(win::DesktopInput& input, win::WindowSystem& windows, const win::Display& display,
                                     bool trace)
    : input_(input), windows_(windows), display_(display), trace_(trace) {}

WindowsFocusGuard::~WindowsFocusGuard() {
    // The worker drains the commands already sent (a last Active {false} gives the input method
    // back), then ends with its window; the routing thread after it, as the window procedure feeds it.
    {
        std::lock_guard lock(mu_);
        tx_.reset();
        worker_.reset();
    }
    {
        std::lock_guard lock(key_mu_);
        key_tx_.reset();
        key_router_.reset();
    }
    if (const auto w = window()) GuardWindows::instance().leave(&windows_, w);
}

void WindowsFocusGuard::attach_hooks(CaptureHooks* hooks) {
    std::lock_guard lock(hooks_mu_);
    hooks_ = hooks;
}

bool WindowsFocusGuard::command(bool on) { return send(GuardActive{on}); }
bool WindowsFocusGuard::anchor(double x, double y) { return send(GuardAnchor{x, y}); }

bool WindowsFocusGuard::send(GuardCommand command) {
    std::lock_guard lock(mu_);
    if (!spawned_) spawn_locked();
    return tx_ && tx_->try_send(std::move(command)).queued();
}

void WindowsFocusGuard::spawn_locked() {
    spawned_ = true;
    auto [tx, rx] = make_channel<GuardCommand>(kUnbounded);
    try {
        worker_.emplace("korvane-input-guard",
                        [this, rx = std::move(rx)](PartThread::Run run) mutable { worker(run, std::move(rx)); });
        tx_ = std::move(tx);
    } catch (const std::system_error& e) {
        logging::warn(kGuardLog, "[input:guard] failed to start worker: {}", e.what());
    }
}

void WindowsFocusGuard::worker(const PartThread::Run&, Receiver<GuardCommand> rx) {
    logging::info(kGuardLog, "[input:guard] worker started");
    GuardState s;
    auto run_command = [&](const GuardCommand& c) { std::visit([&](const auto& v) { handle(s, v); }, c); };
    for (;;) {
        auto r = rx.try_receive();
        if (r.status == Receiver<GuardCommand>::TryStatus::Item) {
            run_command(*r.value);
            continue;
        }
        if (r.status == Receiver<GuardCommand>::TryStatus::Closed) break;
        win::Message m;
        while (windows_.peek_message(m, win::kPmRemove)) {
            windows_.translate_message(m);
            windows_.dispatch_message(m);
        }
        bool timed_out = false;
        if (auto c = rx.receive_blocking(kPumpInterval, &timed_out))
            run_command(*c);
        else if (!timed_out)
            break;
    }
    logging::info(kGuardLog, "[input:guard] worker stopped");
}

void WindowsFocusGuard::place(GuardState& s) {
    if (!s.window || !s.anchor) return;
    const auto [px, py] = pointer_to_os(pointer_mapping(display_), s.anchor->x, s.anchor->y);
    windows_.set_window_pos(s.window, win::kHwndTopmost, px - kGuardSide / 2, py - kGuardSide / 2, kGuardSide,
                            kGuardSide, 0);
}

void WindowsFocusGuard::handle(GuardState& s, const GuardAnchor& a) {
    s.anchor = PointF{a.x, a.y};
    place(s);
}

void WindowsFocusGuard::handle(GuardState& s, const GuardActive& a) {
    if (!a.on) {
        if (s.ime_saved) {
            s.ime_saved = false;
            if (s.saved_window && s.saved_context && windows_.is_window(s.saved_window)) {
                windows_.imm_associate_context(s.saved_window, s.saved_context);
                logging::info(kGuardLog, "[input:guard] restored foreground IME hwnd=0x{}", hex(s.saved_window.value));
            }
        }
        if (s.window) {
            windows_.show_window(s.window, win::kSwHide);
            logging::info(kGuardLog, "[input:guard] hidden");
        }
        s.shown = false;
        return;
    }
    if (!s.window && !create_window(s)) return;
    if (!(s.ime_saved && windows_.is_window(s.saved_window))) {
        s.ime_saved = false;
        const auto fg = windows_.get_foreground_window();
        if (fg && fg != s.window) {
            if (auto ctx = windows_.imm_associate_context(fg, win::ImeContext{})) {
                windows_.imm_notify_ime(ctx, win::kNiCompositionStr, win::kCpsCancel, 0);
                s.ime_saved = true;
                s.saved_window = fg;
                s.saved_context = ctx;
                logging::info(kGuardLog, "[input:guard] disabled foreground IME hwnd=0x{}", hex(fg.value));
            }
        }
    }
    disable_window_ime(windows_, s.window);
    place(s);
    windows_.show_window(s.window, win::kSwShow);
    if (!s.anchor) windows_.set_window_pos(s.window, win::kHwndTopmost, 0, 0, kGuardSide, kGuardSide, 0);
    const bool foreground_ok = windows_.set_foreground_window(s.window);
    const bool active_ok = windows_.set_active_window(s.window) == s.window;
    const bool focus_ok = windows_.set_focus(s.window) == s.window;
    s.shown = true;
    logging::info(kGuardLog, "[input:guard] focus requested foreground_ok={} active_ok={} focus_ok={}", foreground_ok,
                  active_ok, focus_ok);
}

bool WindowsFocusGuard::create_window(GuardState& s) {
    auto module = windows_.get_module_handle();
    // Already registered by an earlier guard of this process is fine: the procedure is the same.
    (void)windows_.register_class(win::WindowClass{
        .style = 0,
        .proc = [&windows = windows_](win::WindowHandle h, std::uint32_t m, win::WParam w, win::LParam l) {
            if (auto* g = GuardWindows::instance().find(&windows, h)) return g->wndproc(h, m, w, l);
            return windows.def_window_proc(h, m, w, l);
        },
        .instance = module.value_or(win::ModuleHandle{}),
        .class_name = std::string(kGuardWindowClass)});
    auto window = windows_.create_window(win::WindowCreation{.ex_style = win::kWsExLayered | win::kWsExToolWindow,
                                                             .class_name = std::string(kGuardWindowClass),
                                                             .title = std::string(kGuardWindowTitle),
                                                             .style = win::kWsPopup,
                                                             .x = 0,
                                                             .y = 0,
                                                             .width = 1,
                                                             .height = 1,
                                                             .instance = module.value_or(win::ModuleHandle{})});
    if (!window) {
        logging::warn(kGuardLog, "[input:guard] create failed error={}", window.error().code);
        return false;
    }
    s.window = *window;
    window_ = window->value;
    GuardWindows::instance().enter(&windows_, s.window, this);
    windows_.set_layered_window_attributes(s.window, 0, 1, win::kLwaAlpha);
    disable_window_ime(windows_, s.window);
    windows_.show_window(s.window, win::kSwHide);
    (void)windows_.set_window_long_ptr(s.window, win::kGwlpUserData, 1);
    const win::RawInputDevice keyboard{win::kHidUsagePageGeneric, win::kHidUsageKeyboard, win::kRidevInputSink, s.window};
    const bool raw_ok = input_.register_raw_input_devices(std::span(&keyboard, 1)).has_value();
    logging::info(kGuardLog, "[input:guard] created hwnd=0x{} raw_ok={} userdata={}", hex(s.window.value), raw_ok,
                  windows_.get_window_long_ptr(s.window, win::kGwlpUserData));
    place(s);
    return true;
}

win::LResult WindowsFocusGuard::wndproc(win::WindowHandle hwnd, std::uint32_t message, win::WParam wparam,
                                        win::LParam lparam) {
    switch (message) {
        case win::kWmKeyDown:
        case win::kWmKeyUp:
        case win::kWmSysKeyDown:
        case win::kWmSysKeyUp: {
            const auto scan = static_cast<std::uint32_t>((lparam >> 16) & 0xFF);
            const Key key = key_from_vk(static_cast<std::uint32_t>(wparam), scan, ((lparam >> 24) & 1) != 0);
            trace_line(trace_, "[input:guard:key] vk={} scan={} msg={} key={} ignored=true reason=raw_input_primary",
                       wparam, scan, message, key);
            return 0;
        }
        case win::kWmInput: {
            auto raw = input_.get_raw_input_data(lparam);
            if (!raw) return 0;
            const auto* k = std::get_if<win::RawKeyboard>(&*raw);
            if (!k) return 0;
            // Keys this core injected: the hook consumed their echo, and routing them again would
            // make a driven machine announce its own focus.
            if (k->extra_information == static_cast<std::uint32_t>(kSelfInjectionMarker)) return 0;
            const Key key = key_from_vk(k->vkey, k->make_code, (k->flags & win::kRiKeyE0) != 0);
            const bool release = (k->flags & win::kRiKeyBreak) != 0;
            trace_line(trace_, "[input:guard:raw] vk={} scan={} flags=0x{:x} key={} release={}", k->vkey, k->make_code,
                       k->flags, key, release);
            send_key(release ? CapturedEvent{KeyRelease{key}} : CapturedEvent{KeyPress{key}});
            return 0;
        }
        case win::kWmChar:
        case win::kWmSysChar:
        case kWmImeStartComposition:
        case kWmImeEndComposition:
        case kWmImeComposition:
        case kWmImeSetContext:
        case kWmImeNotify:
        case kWmImeChar:
        case kWmImeKeyDown:
        case kWmImeKeyUp: return 0;
        default: return windows_.def_window_proc(hwnd, message, wparam, lparam);
    }
}

void WindowsFocusGuard::send_key(CapturedEvent event) {
    std::lock_guard lock(key_mu_);
    if (!key_tx_ && !key_router_) {
        auto [tx, rx] = make_channel<CapturedEvent>(kUnbounded);
        try {
            key_router_.emplace(std::nullopt, [this, rx = std::move(rx)](PartThread::Run run) mutable {
                route_guard_key_event(run, std::move(rx));
            });
            key_tx_ = std::move(tx);
        } catch (const std::system_error&) {
        }
    }
    if (!key_tx_ || !key_tx_->try_send(std::move(event)).queued()) logging::warn(kGuardLog, "[input:guard] enqueue failed");
}

void WindowsFocusGuard::route_guard_key_event(const PartThread::Run& run, Receiver<CapturedEvent> rx) {
    for (;;) {
        bool timed_out = false;
        auto event = rx.receive_blocking(kKeyWait, &timed_out);
        if (!event) {
            if (timed_out && run.running()) continue;
            return;
        }
        std::optional<HookState> h;
        {
            std::lock_guard lock(hooks_mu_);
            if (hooks_) h = hooks_->hook_state_snapshot();
        }
        if (!h) {
            trace_line(trace_, "[input:guard] local_pass=true reason=no_hook_state");
        } else if (!(*h)->capturing) {
            trace_line(trace_, "[input:guard] local_pass=true reason=not_capturing");
        } else {
            // Raw input only observes: the answer cannot hold the key back, the keyboard hook does.
            const bool pass = route_captured_event(**h, *event);
            trace_line(trace_, "[input:guard] routed pass_local={}", pass);
        }
    }
}

}  // namespace korvane::input
