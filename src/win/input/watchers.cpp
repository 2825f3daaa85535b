#include "win/input/watchers.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "logging.hpp"
#include "util/overloaded.hpp"
#include "win/wide_string.hpp"

namespace korvane::input {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kMonitorInterval{250};
constexpr std::chrono::milliseconds kPollInterval{4};
constexpr std::chrono::nanoseconds kPollIdle{30'000'000};
constexpr std::chrono::seconds kWatchdogInterval{5};
constexpr std::uint32_t kWatchdogTimeoutMs = 1000;

bool is_default_name(std::string_view name) {
    constexpr std::string_view kDefault = "Default";
    if (name.size() != kDefault.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
        if (lower(name[i]) != lower(kDefault[i])) return false;
    }
    return true;
}

bool within(const Clock& clock, std::optional<Clock::steady_time> t, std::chrono::nanoseconds n) {
    return t && clock.now() - *t <= n;
}

}  // namespace

DesktopState look_at_input_desktop(win::WindowSystem& windows) {
    auto desk = windows.open_input_desktop(0, false, win::kDesktopReadObjects);
    if (!desk) return DesktopInaccessible{desk.error().code};
    auto name = windows.get_user_object_name(*desk);
    windows.close_desktop(*desk);
    if (!name) return DesktopInaccessible{name.error().code};
    std::u16string units = name->substr(0, std::min<std::size_t>(name->find(u'\0'), 256));
    std::string text = win::to_utf8(units);
    if (is_default_name(text)) return DesktopDefault{};
    return DesktopOther{std::move(text)};
}

void InputDesktopMonitor::cycle(win::WindowSystem& windows, InputCapture& c) {
    if (!c.capturing) return;
    DesktopState now = look_at_input_desktop(windows);
    if (now == previous_) return;
    const bool first = std::holds_alternative<DesktopUnseen>(previous_);
    previous_ = now;
    const char* reason = nullptr;
    std::visit(Overloaded{
                   [](const DesktopUnseen&) {},
                   [&](const DesktopDefault&) {
                       if (!first)
                           logging::info(kLogTarget,
                                         "[input:desktop] Windows input desktop returned to Default; input sharing can resume");
                   },
                   [&](const DesktopOther& o) {
                       logging::warn(kLogTarget,
                                     "[input:desktop] Windows input desktop changed to {}; resetting local input route",
                                     o.name);
                       reason = "windows_input_desktop_changed";
                   },
                   [&](const DesktopInaccessible& i) {
                       logging::warn(kLogTarget,
                                     "[input:desktop] Windows input desktop inaccessible error={}; likely UAC secure "
                                     "desktop, resetting local input route",
                                     i.error);
                       reason = "windows_input_desktop_inaccessible";
                   },
               },
               now);
    if (!reason) return;
    std::vector<InputRouteItem> items;
    {
        std::lock_guard lock(c.router_mu);
        items = reset_local_clean_state(c.router, reason);
    }
    send_route_items(c, std::move(items));
}

bool cursor_moved(PointF last, PointF cur) { return std::abs(cur.x - last.x) >= 0.5 || std::abs(cur.y - last.y) >= 0.5; }

CursorPoller::CursorPoller(CaptureHooks& hooks, InputCapture& c) : hooks_(hooks), c_(c), last_(hooks.cursor_position()) {}

void CursorPoller::cycle() {
    if (!c_.capturing || !c_.share_mouse) {
        last_ = hooks_.cursor_position();
        announced_ = false;
        return;
    }
    const auto cur = hooks_.cursor_position();
    if (!cur) return;
    const bool raw = hooks_.raw_mouse_registered;
    // With raw input only raw motion counts as activity, without it any mouse hook call; the core's
    // own injected moves count as well, since the hook let them pass and raw input skips them.
    const bool active = hooks_.raw_move_recent(kPollIdle) ||
                        (!raw && within(hooks_.clock, hooks_.mouse_hook_last_event(), kPollIdle)) ||
                        (raw && within(hooks_.clock, hooks_.marked_injection_last_event(), kPollIdle));
    if (active) {
        last_ = cur;
        announced_ = false;
        return;
    }
    if (last_ && !cursor_moved(*last_, *cur)) return;
    last_ = cur;
    if (!announced_) logging::info(kLogTarget, "[input:poll:mouse] native hook/raw idle; using cursor polling fallback");
    if (!route_is_remote(c_)) hooks_.place_virtual_pointer(*cur);
    const bool pass = input_router_handle_event(c_, MouseMove{cur->x, cur->y}, std::nullopt);
    announced_ = true;
    if (!pass) logging::info(kLogTarget, "[input:poll:mouse] routed cursor=({:.1f},{:.1f}) pass_local=false", cur->x, cur->y);
}

bool HookWatchdog::ping(win::WindowSystem& windows, win::WindowHandle window) {
    auto r = windows.send_message_timeout(window, win::kWmNull, 0, 0, win::kSmtoAbortIfHung, kWatchdogTimeoutMs);
    // A time-out and a failed send are the same miss; any answer is one.
    if (r) {
        misses_ = 0;
        return false;
    }
    ++misses_;
    logging::warn(kLogTarget, "[input:hook] Windows hook message window missed watchdog ping {}/3", misses_);
    return misses_ >= kHookWatchdogMaxMisses;
}

void end_process_for_hook_watchdog(win::WindowSystem& windows) {
    logging::error(kLogTarget,
                   "[input:hook] Windows hook message window is unresponsive; terminating korvane-core to avoid a "
                   "half-dead network listener");
    if (!windows.terminate_current_process(kHookWatchdogExitCode)) {
        logging::flush_all();
        std::abort();
    }
}

CaptureWatchers::CaptureWatchers(win::WindowSystem& windows, CaptureHooks& hooks, InputCapture& c)
    : windows_(windows), hooks_(hooks), c_(c) {
    try {
        monitor_.emplace("korvane-windows-input-desktop-monitor", [this](PartThread::Run run) {
            InputDesktopMonitor monitor;
            while (run.sleep_for(kMonitorInterval)) monitor.cycle(windows_, c_);
        });
    } catch (const std::system_error& e) {
        logging::warn(kLogTarget, "[input:desktop] failed to start Windows input desktop monitor: {}", e.what());
    }
    try {
        poller_.emplace("korvane-windows-cursor-poll-fallback", [this](PartThread::Run run) {
            CursorPoller poller(hooks_, c_);
            while (run.sleep_for(kPollInterval)) poller.cycle();
        });
    } catch (const std::system_error& e) {
        logging::warn(kLogTarget, "[input:poll:mouse] failed to start Windows cursor polling fallback: {}", e.what());
    }
}

void CaptureWatchers::start_watchdog(win::WindowHandle window) {
    try {
        watchdog_.emplace("korvane-windows-hook-watchdog", [this, window](PartThread::Run run) {
            HookWatchdog watchdog;
            while (run.sleep_for(kWatchdogInterval)) {
                if (watchdog.ping(windows_, window) && run.running()) {
                    end_process_for_hook_watchdog(windows_);
                    return;
                }
            }
        });
    } catch (const std::system_error& e) {
        logging::warn(kLogTarget, "[input:hook] failed to start Windows hook watchdog: {}", e.what());
    }
}

}  // namespace korvane::input
