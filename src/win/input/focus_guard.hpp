#pragma once
// The focus guard: a tiny, almost transparent, topmost window on a thread of its own that takes the
// foreground, activation and keyboard focus while the route points at a peer, so that the
// application under the parked pointer neither reacts to keys nor composes text from them; the input
// method of the window it took the foreground from is detached meanwhile and given back on return.
// Its raw keyboard input is a second capture path into the router, reconciled with the keyboard
// hook by the router's duplicate filter.
//
// Threads: the router's caller sends commands (never waits); the worker owns the window, its pump
// and the input-method calls, and is the only one to hold the guard state; the routing thread only
// reads the key channel and calls the router. The worker starts on the first command, the routing
// thread on the first raw key; both end when the guard is destroyed.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "input/capture.hpp"
#include "input/desktop_links.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"
#include "win/desktop_input.hpp"
#include "win/display.hpp"
#include "win/input/hooks.hpp"
#include "win/window_system.hpp"

namespace korvane::input {

inline constexpr std::string_view kGuardWindowClass = "KorvaneInputGuardWindow";
inline constexpr std::string_view kGuardWindowTitle = "Korvane Input Guard";

struct GuardActive {
    bool on = false;
};
struct GuardAnchor {
    double x = 0;
    double y = 0;
};
using GuardCommand = std::variant<GuardActive, GuardAnchor>;

// Held by the worker only.
struct GuardState {
    std::optional<PointF> anchor;
    bool ime_saved = false;
    win::WindowHandle saved_window;
    win::ImeContext saved_context;
    win::WindowHandle window;
    bool shown = false;
};

// ImmAssociateContext(window, null), cancelling the composition of the context it had.
void disable_window_ime(win::WindowSystem& windows, win::WindowHandle window);

class WindowsFocusGuard final : public FocusGuard {
public:
    WindowsFocusGuard(win::DesktopInput& input, win::WindowSystem& windows, const win::Display& display, bool trace);
    ~WindowsFocusGuard() override;
    WindowsFocusGuard(const WindowsFocusGuard&) = delete;
    WindowsFocusGuard& operator=(const WindowsFocusGuard&) = delete;

    // The hook state whose router the guard's raw keys go to; none passes them locally.
    void attach_hooks(CaptureHooks* hooks);

    bool command(bool on) override;
    bool anchor(double x, double y) override;

    // The guard window once created (for tests).
    win::WindowHandle window() const { return win::WindowHandle{window_.load()}; }

private:
    bool send(GuardCommand command);
    void spawn_locked();
    bool create_window(GuardState& s);
    void send_key(CapturedEvent event);
    void worker(const PartThread::Run& run, Receiver<GuardCommand> rx);
    void handle(GuardState& s, const GuardActive& a);
    void handle(GuardState& s, const GuardAnchor& a);
    void place(GuardState& s);
public:
    // The guard window's procedure (runs on the worker, inside its pump).
    win::LResult wndproc(win::WindowHandle hwnd, std::uint32_t message, win::WParam wparam, win::LParam lparam);

private:
    void route_guard_key_event(const PartThread::Run& run, Receiver<CapturedEvent> rx);

    win::DesktopInput& input_;
    win::WindowSystem& windows_;
    const win::Display& display_;
    const bool trace_;

    std::atomic<std::uint64_t> window_{0};

    std::mutex hooks_mu_;
    CaptureHooks* hooks_ = nullptr;

    // Guards the command sender and the worker; the key sender and the routing thread have their own.
    std::mutex mu_;
    bool spawned_ = false;
    std::optional<Sender<GuardCommand>> tx_;
    std::optional<PartThread> worker_;

    std::mutex key_mu_;
    std::optional<Sender<CapturedEvent>> key_tx_;
    std::optional<PartThread> key_router_;
};

}  // namespace korvane::input
