#include "sim/shell/session_windows.hpp"

#include <unistd.h>

#include <fmt/format.h>

namespace korvane::sim {

using win::LParam;
using win::LResult;
using win::ThreadId;
using win::WindowHandle;
using win::WParam;

SessionWindows::SessionWindows() = default;

WindowHandle SessionWindows::add_window(ThreadId thread) {
    const WindowHandle h{next_window_};
    next_window_ += 4;
    Window w;
    w.thread = thread;
    // The toolkit's own procedure: its configured answers, else the default handling.
    w.proc = std::make_shared<const win::WindowProc>([this, h](WindowHandle, std::uint32_t message, WParam, LParam) {
        {
            std::lock_guard lock(mu_);
            auto it = windows_.find(h.value);
            if (it != windows_.end()) {
                auto a = it->second.toolkit_answers.find(message);
                if (a != it->second.toolkit_answers.end()) return a->second;
            }
        }
        return default_answer(h, message);
    });
    windows_.emplace(h.value, std::move(w));
    return h;
}

bool SessionWindows::shares_input(ThreadId a, ThreadId b) const {
    return attached_.count({a, b}) > 0 || attached_.count({b, a}) > 0;
}

LResult SessionWindows::default_answer(WindowHandle, std::uint32_t message) const {
    if (message == win::kWmMouseActivate) return win::kMaActivate;
    if (message == win::kWmNcHitTest) return win::kHtClient;
    return 0;
}

void SessionWindows::record(std::string call) { calls_.push_back(std::move(call)); }

WindowHandle SessionWindows::native_window(std::uint64_t toolkit_window) {
    if (toolkit_window == 0) return {};
    std::lock_guard lock(mu_);
    auto it = toolkit_windows_.find(toolkit_window);
    if (it != toolkit_windows_.end()) return WindowHandle{it->second};
    const WindowHandle h = add_window(static_cast<ThreadId>(::gettid()));
    toolkit_windows_.emplace(toolkit_window, h.value);
    return h;
}

bool SessionWindows::show_window(WindowHandle window, int command) {
    std::lock_guard lock(mu_);
    record(fmt::format("ShowWindow({}, {})", window.value, command));
    auto it = windows_.find(window.value);
    if (it == windows_.end()) return false;
    const bool was = it->second.visible;
    it->second.visible = command != win::kSwHide;
    return was;
}

WindowHandle SessionWindows::get_foreground_window() {
    std::lock_guard lock(mu_);
    return foreground_;
}

ThreadId SessionWindows::get_window_thread_process_id(WindowHandle window) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(window.value);
    return it == windows_.end() ? 0 : it->second.thread;
}

ThreadId SessionWindows::get_current_thread_id() { return static_cast<ThreadId>(::gettid()); }

bool SessionWindows::attach_thread_input(ThreadId attach, ThreadId to, bool attach_or_detach) {
    std::lock_guard lock(mu_);
    record(fmt::format("AttachThreadInput({}, {}, {})", attach, to, attach_or_detach ? 1 : 0));
    if (attach == to || attach == 0 || to == 0) return false;
    if (attach_or_detach) {
        attached_.insert({attach, to});
        return true;
    }
    auto it = attached_.find({attach, to});
    if (it == attached_.end()) return false;
    attached_.erase(it);
    return true;
}

bool SessionWindows::set_window_pos(WindowHandle window, WindowHandle insert_after, std::int32_t x, std::int32_t y,
                                    std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
    std::lock_guard lock(mu_);
    record(fmt::format("SetWindowPos({}, {}, {}, {}, {}, {}, {:#x})", window.value, insert_after.value, x, y, cx, cy,
                       flags));
    auto it = windows_.find(window.value);
    if (it == windows_.end()) return false;
    if (flags & win::kSwpShowWindow) it->second.visible = true;
    return true;
}

bool SessionWindows::bring_window_to_top(WindowHandle window) {
    std::lock_guard lock(mu_);
    record(fmt::format("BringWindowToTop({})", window.value));
    return windows_.count(window.value) > 0;
}

bool SessionWindows::set_foreground_window(WindowHandle window) {
    std::lock_guard lock(mu_);
    const ThreadId caller = static_cast<ThreadId>(::gettid());
    auto it = windows_.find(window.value);
    bool ok = false;
    if (it != windows_.end()) {
        ThreadId owner = 0;
        if (auto f = windows_.find(foreground_.value); f != windows_.end()) owner = f->second.thread;
        ok = owner == 0 || owner == caller || shares_input(caller, owner);
    }
    record(fmt::format("SetForegroundWindow({})={}", window.value, ok ? 1 : 0));
    if (ok) foreground_ = active_ = focus_ = window;
    return ok;
}

WindowHandle SessionWindows::take_input_state(WindowHandle& slot, WindowHandle window, std::string_view call) {
    std::lock_guard lock(mu_);
    const ThreadId caller = static_cast<ThreadId>(::gettid());
    auto it = windows_.find(window.value);
    const bool ok = it != windows_.end() && (it->second.thread == caller || shares_input(caller, it->second.thread));
    record(fmt::format("{}({})={}", call, window.value, ok ? 1 : 0));
    if (!ok) return {};
    return std::exchange(slot, window);
}

WindowHandle SessionWindows::set_active_window(WindowHandle window) {
    return take_input_state(active_, window, "SetActiveWindow");
}

WindowHandle SessionWindows::set_focus(WindowHandle window) { return take_input_state(focus_, window, "SetFocus"); }

bool SessionWindows::enable_window(WindowHandle window, bool enable) {
    std::lock_guard lock(mu_);
    record(fmt::format("EnableWindow({}, {})", window.value, enable ? 1 : 0));
    auto it = windows_.find(window.value);
    if (it == windows_.end()) return false;
    const bool was_disabled = !it->second.enabled;
    it->second.enabled = enable;
    return was_disabled;
}

std::int64_t SessionWindows::get_window_long_ptr(WindowHandle window, int index) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(window.value);
    if (it == windows_.end()) return 0;
    if (index == win::kGwlExStyle) return it->second.ex_style;
    if (index == win::kGwlpHwndParent) return static_cast<std::int64_t>(it->second.owner.value);
    return 0;
}

std::int64_t SessionWindows::set_window_long_ptr(WindowHandle window, int index, std::int64_t value) {
    std::lock_guard lock(mu_);
    record(fmt::format("SetWindowLongPtrW({}, {}, {:#x})", window.value, index, value));
    auto it = windows_.find(window.value);
    if (it == windows_.end()) return 0;
    if (index == win::kGwlExStyle) {
        return static_cast<std::int64_t>(std::exchange(it->second.ex_style, static_cast<std::uint32_t>(value)));
    }
    if (index == win::kGwlpHwndParent) {
        return static_cast<std::int64_t>(
            std::exchange(it->second.owner, WindowHandle{static_cast<std::uint64_t>(value)}).value);
    }
    return 0;
}

win::WindowProcRef SessionWindows::get_window_proc(WindowHandle window) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(window.value);
    return it == windows_.end() ? nullptr : it->second.proc;
}

win::WindowProcRef SessionWindows::set_window_proc(WindowHandle window, win::WindowProcRef proc) {
    std::lock_guard lock(mu_);
    record(fmt::format("SetWindowLongPtrW({}, GWLP_WNDPROC)", window.value));
    auto it = windows_.find(window.value);
    if (it == windows_.end()) return nullptr;
    return std::exchange(it->second.proc, std::move(proc));
}

LResult SessionWindows::call_window_proc(const win::WindowProcRef& proc, WindowHandle window, std::uint32_t message,
                                         WParam wparam, LParam lparam) {
    if (!proc) return def_window_proc(window, message, wparam, lparam);
    return (*proc)(window, message, wparam, lparam);
}

LResult SessionWindows::def_window_proc(WindowHandle window, std::uint32_t message, WParam, LParam) {
    return default_answer(window, message);
}

WindowHandle SessionWindows::open_foreign_window() {
    std::lock_guard lock(mu_);
    const WindowHandle h = add_window(next_foreign_thread_++);
    windows_[h.value].visible = true;
    foreground_ = active_ = focus_ = h;
    return h;
}

std::optional<WindowHandle> SessionWindows::window_for(std::uint64_t toolkit_window) {
    std::lock_guard lock(mu_);
    auto it = toolkit_windows_.find(toolkit_window);
    if (it == toolkit_windows_.end()) return std::nullopt;
    return WindowHandle{it->second};
}

void SessionWindows::set_toolkit_ex_style(WindowHandle window, std::uint32_t ex_style) {
    std::lock_guard lock(mu_);
    if (auto it = windows_.find(window.value); it != windows_.end()) it->second.ex_style = ex_style;
}

void SessionWindows::set_toolkit_answer(WindowHandle window, std::uint32_t message, LResult result) {
    std::lock_guard lock(mu_);
    if (auto it = windows_.find(window.value); it != windows_.end()) it->second.toolkit_answers[message] = result;
}

LResult SessionWindows::deliver(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
    win::WindowProcRef proc = get_window_proc(window);
    return call_window_proc(proc, window, message, wparam, lparam);
}

void SessionWindows::destroy(WindowHandle window) {
    deliver(window, win::kWmNcDestroy);
    std::lock_guard lock(mu_);
    windows_.erase(window.value);
    std::erase_if(toolkit_windows_, [&](const auto& e) { return e.second == window.value; });
    if (foreground_ == window) foreground_ = {};
    if (active_ == window) active_ = {};
    if (focus_ == window) focus_ = {};
}

WindowHandle SessionWindows::foreground() {
    std::lock_guard lock(mu_);
    return foreground_;
}

WindowHandle SessionWindows::focus() {
    std::lock_guard lock(mu_);
    return focus_;
}

WindowHandle SessionWindows::active() {
    std::lock_guard lock(mu_);
    return active_;
}

std::uint32_t SessionWindows::ex_style(WindowHandle window) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(window.value);
    return it == windows_.end() ? 0 : it->second.ex_style;
}

bool SessionWindows::enabled(WindowHandle window) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(window.value);
    return it != windows_.end() && it->second.enabled;
}

WindowHandle SessionWindows::owner(WindowHandle window) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(window.value);
    return it == windows_.end() ? WindowHandle{} : it->second.owner;
}

std::size_t SessionWindows::attachments() {
    std::lock_guard lock(mu_);
    return attached_.size();
}

std::vector<std::string> SessionWindows::calls() {
    std::lock_guard lock(mu_);
    return calls_;
}

void SessionWindows::clear_calls() {
    std::lock_guard lock(mu_);
    calls_.clear();
}

}  // namespace korvane::sim
