#pragma once
// The simulated windows of the user's session as the GUI's activation code sees them: every toolkit
// window gets a simulated Win32 window (owned by the thread that first asked for it) with an extended
// style, an owner, an enabled flag and a window procedure; other programs' windows can hold the
// foreground. It keeps Windows' foreground rule: SetForegroundWindow, SetActiveWindow and SetFocus only
// work for a thread that owns the foreground or shares its input state through AttachThreadInput.
// Every call is recorded, in order, for tests to read.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/window_activation.hpp"

namespace korvane::sim {

class SessionWindows final : public win::WindowActivation {
public:
    SessionWindows();

    // ---- win::WindowActivation ----
    win::WindowHandle native_window(std::uint64_t toolkit_window) override;
    bool show_window(win::WindowHandle window, int command) override;
    win::WindowHandle get_foreground_window() override;
    win::ThreadId get_window_thread_process_id(win::WindowHandle window) override;
    win::ThreadId get_current_thread_id() override;
    bool attach_thread_input(win::ThreadId attach, win::ThreadId to, bool attach_or_detach) override;
    bool set_window_pos(win::WindowHandle window, win::WindowHandle insert_after, std::int32_t x, std::int32_t y,
                        std::int32_t cx, std::int32_t cy, std::uint32_t flags) override;
    bool bring_window_to_top(win::WindowHandle window) override;
    bool set_foreground_window(win::WindowHandle window) override;
    win::WindowHandle set_active_window(win::WindowHandle window) override;
    win::WindowHandle set_focus(win::WindowHandle window) override;
    bool enable_window(win::WindowHandle window, bool enable) override;
    std::int64_t get_window_long_ptr(win::WindowHandle window, int index) override;
    std::int64_t set_window_long_ptr(win::WindowHandle window, int index, std::int64_t value) override;
    win::WindowProcRef get_window_proc(win::WindowHandle window) override;
    win::WindowProcRef set_window_proc(win::WindowHandle window, win::WindowProcRef proc) override;
    win::LResult call_window_proc(const win::WindowProcRef& proc, win::WindowHandle window, std::uint32_t message,
                                  win::WParam wparam, win::LParam lparam) override;
    win::LResult def_window_proc(win::WindowHandle window, std::uint32_t message, win::WParam wparam,
                                 win::LParam lparam) override;

    // ---- driver: the user, the toolkit and other programs ----
    // Another program's window, on a thread of its own, brought to the foreground as a click would.
    win::WindowHandle open_foreign_window();
    // The window the toolkit made for `toolkit_window`, if it has asked for one.
    std::optional<win::WindowHandle> window_for(std::uint64_t toolkit_window);
    // The toolkit sets an extended style on its window.
    void set_toolkit_ex_style(win::WindowHandle window, std::uint32_t ex_style);
    // The toolkit's own window procedure answers `result` to `message` from now on.
    void set_toolkit_answer(win::WindowHandle window, std::uint32_t message, win::LResult result);
    // Windows delivers a message to the window through its current procedure.
    win::LResult deliver(win::WindowHandle window, std::uint32_t message, win::WParam wparam = 0, win::LParam lparam = 0);
    // The window is destroyed: WM_NCDESTROY through its procedure, then it is gone.
    void destroy(win::WindowHandle window);

    // ---- driver: what happened ----
    win::WindowHandle foreground();
    win::WindowHandle focus();
    win::WindowHandle active();
    std::uint32_t ex_style(win::WindowHandle window);
    bool enabled(win::WindowHandle window);
    win::WindowHandle owner(win::WindowHandle window);
    // Thread pairs attached now.
    std::size_t attachments();
    // The calls so far, as "Name(arg, ...)", in order.
    std::vector<std::string> calls();
    void clear_calls();

private:
    struct Window {
        win::ThreadId thread = 0;
        std::uint32_t ex_style = 0;
        win::WindowHandle owner;
        bool enabled = true;
        bool visible = false;
        win::WindowProcRef proc;
        std::map<std::uint32_t, win::LResult> toolkit_answers;
    };

    win::WindowHandle add_window(win::ThreadId thread);
    bool shares_input(win::ThreadId a, win::ThreadId b) const;
    // SetActiveWindow and SetFocus: only for a window of the calling thread or one it shares input with.
    win::WindowHandle take_input_state(win::WindowHandle& slot, win::WindowHandle window, std::string_view call);
    win::LResult default_answer(win::WindowHandle window, std::uint32_t message) const;
    void record(std::string call);

    mutable std::mutex mu_;  // held for each call's state change, never while a window procedure runs
    std::map<std::uint64_t, Window> windows_;
    std::map<std::uint64_t, std::uint64_t> toolkit_windows_;
    std::multiset<std::pair<win::ThreadId, win::ThreadId>> attached_;
    win::WindowHandle foreground_;
    win::WindowHandle active_;
    win::WindowHandle focus_;
    std::uint64_t next_window_ = 0x10000;
    win::ThreadId next_foreign_thread_ = 0x7F000000;
    std::vector<std::string> calls_;
};

}  // namespace korvane::sim
