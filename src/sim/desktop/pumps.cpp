// Windows, classes and the message queue of each thread: the WindowSystem half of the simulated
// desktop, and the machinery that runs hook calls and cross-thread messages inside the pump of the
// thread they belong to.
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "sim/desktop/state.hpp"

namespace korvane::sim {

namespace desktop_detail {

namespace {

constexpr std::uint32_t kErrorCannotFindClass = 1407;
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

void State::remove_window(std::uint64_t handle) {
    windows.erase(handle);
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
        if (w.owner == id) owned.push_back(handle);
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
        .owner = this_thread_id(),
        .class_name = c.class_name,
        .proc = cls->second.proc,
        .title = c.title,
        .style = c.style,
        .ex_style = c.ex_style,
        .pos = {c.x, c.y},
        .size = {c.width, c.height},
        .visible = (c.style & kWsVisible) != 0,
    };
    return win::WindowHandle{handle};
}

bool Desktop::show_window(win::WindowHandle window, int command) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    if (it == state_->windows.end()) return false;
    bool was = it->second.visible;
    it->second.visible = command != win::kSwHide;
    return was;
}

win::LResult Desktop::def_window_proc(win::WindowHandle, std::uint32_t, win::WParam, win::LParam) { return 0; }

bool Desktop::destroy_window(win::WindowHandle window) {
    std::lock_guard lock(state_->mu);
    auto it = state_->windows.find(window.value);
    // Windows refuses to destroy another thread's window.
    if (it == state_->windows.end() || it->second.owner != this_thread_id()) return false;
    state_->remove_window(window.value);
    return true;
}

win::ThreadId Desktop::current_thread_id() { return this_thread_id(); }

int Desktop::get_message(win::Message& message) {
    std::unique_lock lock(state_->mu);
    auto& s = *state_;
    if (s.take_failure(DesktopCall::GetMessage)) return -1;
    auto& q = s.own_queue();
    for (;;) {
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
    ThreadQueue* q = it == s.windows.end() ? nullptr : s.queue_of(it->second.owner);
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
                                                           win::WParam wparam, win::LParam lparam, std::uint32_t,
                                                           std::uint32_t timeout_ms) {
    std::unique_lock lock(state_->mu);
    auto& s = *state_;
    if (auto f = s.take_failure(DesktopCall::SendMessageTimeout)) return std::unexpected(win::WinError{*f});
    auto it = s.windows.find(window.value);
    if (it == s.windows.end()) return std::unexpected(win::WinError{win::kErrorInvalidWindowHandle});
    auto proc = it->second.proc;
    auto r = s.call_in_thread(
        lock, it->second.owner, [=] { return proc(window, message, wparam, lparam); },
        std::chrono::milliseconds(timeout_ms));
    if (!r) return std::unexpected(win::WinError{win::kErrorTimeout});
    return *r;
}

}  // namespace korvane::sim
