// Windows, classes and the message queue of each thread: the WindowSystem half of the simulated
// desktop, and the machinery that runs hook calls and cross-thread messages inside the pump of the
// thread they belong to.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "logging.hpp"
#include "sim/desktop/state.hpp"

namespace korvane::sim {

namespace desktop_detail {

namespace {

constexpr std::uint32_t kErrorCannotFindClass = 1407;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint64_t kModuleHandle = 0x140000000;
constexpr std::uint32_t kWsVisible = 0x10000000;

// Tells every desktop a thread touched that the thread ended, so that its queue, windows and hooks go
// with it as on Windows.
struct ThreadExitNotice {
    std::vector<std::weak_ptr<State>> desktops;
    ~ThreadExitNotice() {
        const auto id = this_thread_id();
        for (auto& d : desktops)
            if (auto s = d.lock()) {
                std::lock_guard lock(s->mu);
                s->thread_ended(id);
            }
    }
};
thread_local ThreadExitNotice t_exit_notice;

win::Message quit_message(int code) {
    win::Message m;
    m.message = win::kWmQuit;
    m.wparam = static_cast<win::WParam>(code);
    return m;
}

}  // namespace

std::uint64_t monotonic_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint32_t tick_ms() { return static_cast<std::uint32_t>(monotonic_ns() / 1'000'000u); }

win::ThreadId this_thread_id() { return static_cast<win::ThreadId>(::gettid()); }

std::optional<std::uint32_t> State::take_failure(DesktopCall call) {
    auto it = failures.find(call);
    if (it == failures.end()) return std::nullopt;
    const auto code = it->second.code;
    if (it->second.remaining > 0 && --it->second.remaining == 0) failures.erase(it);
    return code;
}

ThreadQueue& State::own_queue() {
    const auto id = this_thread_id();
    if (auto it = queues.find(id); it != queues.end()) return *it->second;
    t_exit_notice.desktops.push_back(weak_from_this());
    return *queues.emplace(id, std::make_unique<ThreadQueue>()).first->second;
}

ThreadQueue* State::queue_of(win::ThreadId id) {
    auto it = queues.find(id);
    return it == queues.end() ? nullptr : it->second.get();
}

void State::bring_to_foreground(win::WindowHandle window) {
    std::erase(previous_foreground, window);
    if (foreground && foreground != window) {
        std::erase(previous_foreground, foreground);
        previous_foreground.push_back(foreground);
    }
    foreground = active = focus = window;
}

void State::foreground_passes_on() {
    foreground = active = focus = {};
    while (!previous_foreground.empty()) {
        const auto w = previous_foreground.back();
        previous_foreground.pop_back();
        auto it = windows.find(w.value);
        if (it != windows.end() && it->second.info.visible) {
            foreground = active = focus = w;
            return;
        }
    }
}

void State::remove_window(std::uint64_t handle) {
    const bool had_foreground = foreground.value == handle;
    windows.erase(handle);
    if (had_foreground) foreground_passes_on();
    for (auto* w : {&foreground, &active, &focus})
        if (w->value == handle) *w = {};
    std::erase_if(raw_registrations, [&](const auto& r) { return r.second.target.value == handle; });
}

void State::thread_ended(win::ThreadId id) {
    if (auto it = queues.find(id); it != queues.end()) {
        for (auto& call : it->second->calls) {
            call->done = true;
            call->abandoned = true;
        }
        queues.erase(it);
        calls_done.notify_all();
    }
    std::vector<std::uint64_t> owned;
    for (const auto& [handle, w] : windows)
        if (w.info.owner == id) owned.push_back(handle);
    for (auto h : owned) remove_window(h);
    std::erase_if(hooks, [&](const HookEntry& h) { return h.owner == id; });
}

std::optional<win::LResult> State::call_in_thread(std::unique_lock<std::mutex>& lock, win::ThreadId owner,
                                                  std::function<win::LResult()> call,
                                                  std::chrono::milliseconds limit) {
    if (owner == this_thread_id()) {
        lock.unlock();
        auto r = call();
        lock.lock();
        return r;
    }
    ThreadQueue* q = queue_of(owner);
    if (!q) return std::nullopt;
    auto pending = std::make_shared<PendingCall>();
    pending->run = std::move(call);
    q->calls.push_back(pending);
    q->wake.notify_all();
    bool answered = calls_done.wait_for(lock, limit, [&] { return pending->done || stopping; });
    if (!answered || !pending->done || pending->abandoned) {
        // The pump drops it if it gets there later: a late hook call would act on a stale event.
        pending->abandoned = true;
        return std::nullopt;
    }
    return pending->result;
}

void State::run_pending_calls(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
    while (!queue.calls.empty()) {
        auto call = queue.calls.front();
        queue.calls.pop_front();
        if (call->abandoned) continue;
        lock.unlock();
        auto result = call->run();
        lock.lock();
        call->result = result;
        call->done = true;
        calls_done.notify_all();
    }
}

}  // namespace desktop_detail

using namespace desktop_detail;

win::WinResult<win::ModuleHandle> Desktop::get_module_handle() {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->take_failure(DesktopCall::GetModuleHandle)) return std::unexpected(win::WinError{*f});
    return win::ModuleHandle{kModuleHandle};
}

win::WinResult<std::uint16_t> Desktop::register_class(const win::WindowClass& wc) {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->take_failure(DesktopCall::RegisterClass)) return std::unexpected(win::WinError{*f});
    if (wc.class_name.empty() || !wc.proc) return std::unexpected(win::WinError{win::kErrorInvalidParameter});
    if (state_->classes.contains(wc.class_name)) return std::unexpected(win::WinError{win::kErrorClassAlreadyExists});
    state_->classes.emplace(wc.class_name, wc);
    return state_->next_atom++;
}

win::WinResult<win::WindowHandle> Desktop::create_window(const win::WindowCreation& c) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (auto f = s.take_failure(DesktopCall::CreateWindowEx)) return std::unexpected(win::WinError{*f});
    auto cls = s.classes.find(c.class_name);
    if (cls == s.classes.end()) return std::unexpected(win::WinError{kErrorCannotFindClass});
    s.own_queue();
    const auto handle = s.next_window;
    s.next_window += 2;
    s.windows[handle] = WindowRecord{
        .class_name = c.class_name,
        .proc = cls->second.proc,
        .info = {.handle = win::WindowHandle{handle},
                 .owner = this_thread_id(),
                 .title = c.title,
                 .style = c.style,
                 .ex_style = c.ex_style,
                 .pos = {c.x, c.y},
                 .size = {c.width, c.height},
                 .visible = (c.style & kWsVisible) != 0,
                 .ime = win::ImeContext{s.next_ime++}},
    };
    return win::WindowHandle{handle};
}

bool Desktop::show_window(win::WindowHandle window, int command) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    if (it == state_->windows.end()) return false;
    bool was = it->second.info.visible;
    it->second.info.visible = command != win::kSwHide;
    if (!it->second.info.visible && state_->foreground == window) state_->foreground_passes_on();
    return was;
}

win::LResult Desktop::def_window_proc(win::WindowHandle, std::uint32_t, win::WParam, win::LParam) { return 0; }

bool Desktop::destroy_window(win::WindowHandle window) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    // Windows refuses to destroy another thread's window.
    if (it == state_->windows.end() || it->second.info.owner != this_thread_id()) return false;
    state_->remove_window(window.value);
    return true;
}

win::WinResult<std::intptr_t> Desktop::set_window_long_ptr(win::WindowHandle window, int index, std::intptr_t value) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    if (it == state_->windows.end()) return std::unexpected(win::WinError{win::kErrorInvalidWindowHandle});
    auto& w = it->second;
    if (index == win::kGwlpUserData) return std::exchange(w.info.user_data, value);
    if (index == win::kGwlExStyle)
        return static_cast<std::intptr_t>(std::exchange(w.info.ex_style, static_cast<std::uint32_t>(value)));
    return std::unexpected(win::WinError{win::kErrorInvalidParameter});
}

std::intptr_t Desktop::get_window_long_ptr(win::WindowHandle window, int index) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    if (it == state_->windows.end()) return 0;
    if (index == win::kGwlpUserData) return it->second.info.user_data;
    if (index == win::kGwlExStyle) return it->second.info.ex_style;
    return 0;
}

win::ThreadId Desktop::current_thread_id() { return this_thread_id(); }

int Desktop::get_message(win::Message& message) {
    std::unique_lock lock(state_->mu);
    auto& s = *state_;
    if (s.take_failure(DesktopCall::GetMessage)) return -1;
    auto& q = s.own_queue();
    for (;;) {
        q.wake.wait(lock, [&] { return !q.stalled || s.stopping; });
        s.run_pending_calls(lock, q);
        if (!q.posted.empty()) {
            message = q.posted.front();
            q.posted.pop_front();
            return message.message == win::kWmQuit ? 0 : 1;
        }
        if (q.quit) {
            q.quit = false;
            message = quit_message(q.quit_code);
            return 0;
        }
        q.wake.wait(lock);
    }
}

bool Desktop::peek_message(win::Message& message, std::uint32_t remove) {
    std::unique_lock lock(state_->mu);
    auto& s = *state_;
    auto& q = s.own_queue();
    q.wake.wait(lock, [&] { return !q.stalled || s.stopping; });
    s.run_pending_calls(lock, q);
    const bool take = (remove & win::kPmRemove) != 0;
    if (!q.posted.empty()) {
        message = q.posted.front();
        if (take) q.posted.pop_front();
        return true;
    }
    if (q.quit) {
        if (take) q.quit = false;
        message = quit_message(q.quit_code);
        return true;
    }
    return false;
}

bool Desktop::translate_message(const win::Message& message) {
    switch (message.message) {
        case win::kWmKeyDown:
        case win::kWmKeyUp:
        case win::kWmSysKeyDown:
        case win::kWmSysKeyUp: return true;
        default: return false;
    }
}

win::LResult Desktop::dispatch_message(const win::Message& message) {
    win::WindowProc proc;
    {
        std::lock_guard lock(state_->mu);
        auto it = state_->windows.find(message.hwnd.value);
        if (it == state_->windows.end()) return 0;
        proc = it->second.proc;
    }
    return proc(message.hwnd, message.message, message.wparam, message.lparam);
}

win::WinResult<void> Desktop::post_message(win::WindowHandle window, std::uint32_t message, win::WParam wparam,
                                           win::LParam lparam) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (auto f = s.take_failure(DesktopCall::PostMessage)) return std::unexpected(win::WinError{*f});
    auto it = s.windows.find(window.value);
    ThreadQueue* q = it == s.windows.end() ? nullptr : s.queue_of(it->second.info.owner);
    if (!q) return std::unexpected(win::WinError{win::kErrorInvalidWindowHandle});
    q->posted.push_back(win::Message{window, message, wparam, lparam, tick_ms(), s.cursor});
    q->wake.notify_all();
    return {};
}

void Desktop::post_quit_message(int exit_code) {
    std::lock_guard lock(state_->mu);
    auto& q = state_->own_queue();
    q.quit = true;
    q.quit_code = exit_code;
    q.wake.notify_all();
}

std::optional<win::LResult> Desktop::call_in_thread(win::ThreadId owner, std::function<win::LResult()> call,
                                                    std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mu);
    return state_->call_in_thread(lock, owner, std::move(call), limit);
}

win::WinResult<win::LResult> Desktop::send_message_timeout(win::WindowHandle window, std::uint32_t message,
                                                           win::WParam wparam, win::LParam lparam, std::uint32_t flags,
                                                           std::uint32_t timeout_ms) {
    std::unique_lock lock(state_->mu);
    auto& s = *state_;
    if (auto f = s.take_failure(DesktopCall::SendMessageTimeout)) return std::unexpected(win::WinError{*f});
    if (window == win::kHwndBroadcast) {
        s.broadcasts.push({message, wparam, lparam, flags, timeout_ms});
        return win::LResult{1};
    }
    auto it = s.windows.find(window.value);
    if (it == s.windows.end()) return std::unexpected(win::WinError{win::kErrorInvalidWindowHandle});
    auto proc = it->second.proc;
    auto r = s.call_in_thread(
        lock, it->second.info.owner, [=] { return proc(window, message, wparam, lparam); },
        std::chrono::milliseconds(timeout_ms));
    if (!r) return std::unexpected(win::WinError{win::kErrorTimeout});
    return *r;
}

win::WinResult<win::DesktopHandle> Desktop::open_input_desktop(std::uint32_t, bool, std::uint32_t) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (s.input_desktop_denied) return std::unexpected(win::WinError{*s.input_desktop_denied});
    const auto handle = s.next_desktop++;
    s.open_desktops.insert(handle);
    return win::DesktopHandle{handle};
}

win::WinResult<std::u16string> Desktop::get_user_object_name(win::DesktopHandle desktop) {
    std::lock_guard lock(state_->mu);
    if (!state_->open_desktops.contains(desktop.value)) return std::unexpected(win::WinError{kErrorInvalidHandle});
    // The buffer holds 256 units; a longer name comes back cut there, without a NUL.
    return state_->input_desktop.substr(0, 256);
}

bool Desktop::close_desktop(win::DesktopHandle desktop) {
    std::lock_guard lock(state_->mu);
    return state_->open_desktops.erase(desktop.value) > 0;
}

bool Desktop::terminate_current_process(std::uint32_t exit_code) {
    {
        std::lock_guard lock(state_->mu);
        if (!state_->terminated) state_->terminated = exit_code;
    }
    if (state_->setup.exit_on_terminate) {
        logging::flush_all();
        std::_Exit(static_cast<int>(exit_code));
    }
    return true;
}

void Desktop::switch_input_desktop(std::u16string name) {
    std::lock_guard lock(state_->mu);
    state_->input_desktop = std::move(name);
    state_->input_desktop_denied.reset();
}

void Desktop::deny_input_desktop(std::uint32_t error) {
    std::lock_guard lock(state_->mu);
    state_->input_desktop_denied = error;
}

bool Desktop::stall_window_thread(std::string_view class_name, bool stalled) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    for (const auto& [handle, w] : s.windows) {
        if (w.class_name != class_name) continue;
        ThreadQueue* q = s.queue_of(w.info.owner);
        if (!q) return false;
        q->stalled = stalled;
        q->wake.notify_all();
        return true;
    }
    return false;
}

bool Desktop::is_window(win::WindowHandle window) {
    std::lock_guard lock(state_->mu);
    return state_->windows.contains(window.value);
}

bool Desktop::set_window_pos(win::WindowHandle window, win::WindowHandle insert_after, std::int32_t x, std::int32_t y,
                             std::int32_t cx, std::int32_t cy, std::uint32_t) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    if (it == state_->windows.end()) return false;
    it->second.info.pos = {x, y};
    it->second.info.size = {cx, cy};
    if (insert_after == win::kHwndTopmost) it->second.info.topmost = true;
    return true;
}

bool Desktop::set_layered_window_attributes(win::WindowHandle window, std::uint32_t, std::uint8_t alpha,
                                            std::uint32_t flags) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    if (it == state_->windows.end() || !(it->second.info.ex_style & win::kWsExLayered)) return false;
    if (flags & win::kLwaAlpha) it->second.info.alpha = alpha;
    return true;
}

win::WindowHandle Desktop::get_foreground_window() {
    std::lock_guard lock(state_->mu);
    return state_->foreground;
}

bool Desktop::set_foreground_window(win::WindowHandle window) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (!s.windows.contains(window.value)) return false;
    s.bring_to_foreground(window);
    return true;
}

win::WindowHandle Desktop::set_active_window(win::WindowHandle window) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (!s.windows.contains(window.value)) return {};
    return std::exchange(s.active, window);
}

win::WindowHandle Desktop::set_focus(win::WindowHandle window) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    if (window && !s.windows.contains(window.value)) return {};
    return std::exchange(s.focus, window);
}

win::ImeContext Desktop::imm_associate_context(win::WindowHandle window, win::ImeContext context) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    if (it == state_->windows.end()) return {};
    return std::exchange(it->second.info.ime, context);
}

bool Desktop::imm_notify_ime(win::ImeContext context, std::uint32_t action, std::uint32_t index, std::uint32_t) {
    std::lock_guard lock(state_->mu);
    if (!context) return false;
    if (action == win::kNiCompositionStr && index == win::kCpsCancel) ++state_->ime_cancels[context.value];
    return true;
}

win::WindowHandle Desktop::open_application_window(std::string title) {
    std::lock_guard lock(state_->mu);
    auto& s = *state_;
    const auto handle = s.next_window;
    s.next_window += 2;
    // Owned by no thread of this process: another program's window, which no pump here serves.
    WindowRecord w;
    w.class_name = "SimApplication";
    w.proc = [](win::WindowHandle, std::uint32_t, win::WParam, win::LParam) { return win::LResult{0}; };
    w.info.handle = win::WindowHandle{handle};
    w.info.title = std::move(title);
    w.info.visible = true;
    w.info.ime = win::ImeContext{s.next_ime++};
    s.windows[handle] = std::move(w);
    s.bring_to_foreground(win::WindowHandle{handle});
    return win::WindowHandle{handle};
}

bool Desktop::close_window(win::WindowHandle window) {
    std::lock_guard lock(state_->mu);
    if (!state_->windows.contains(window.value)) return false;
    state_->remove_window(window.value);
    return true;
}

std::optional<Desktop::WindowInfo> Desktop::window_info(win::WindowHandle window) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    if (it == state_->windows.end()) return std::nullopt;
    return it->second.info;
}

Desktop::Focus Desktop::focus_state() {
    std::lock_guard lock(state_->mu);
    return {state_->foreground, state_->active, state_->focus};
}

int Desktop::ime_cancels(win::ImeContext context) {
    std::lock_guard lock(state_->mu);
    auto it = state_->ime_cancels.find(context.value);
    return it == state_->ime_cancels.end() ? 0 : it->second;
}

std::optional<std::uint32_t> Desktop::terminated() {
    std::lock_guard lock(state_->mu);
    return state_->terminated;
}

std::vector<Desktop::WindowInfo> Desktop::windows_of_class(std::string_view class_name) {
    std::lock_guard lock(state_->mu);
    std::vector<WindowInfo> out;
    for (const auto& [handle, w] : state_->windows)
        if (w.class_name == class_name) out.push_back(w.info);
    return out;
}

}  // namespace korvane::sim
