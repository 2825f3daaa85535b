#pragma once
// A thread with a message pump on a simulated desktop, as a capture thread has one: what `setup`
// installs on it (hooks, windows) runs inside its pump. It stops when destroyed, and can be told to
// stop pumping while it lives (a hung thread).
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "sim/desktop/desktop.hpp"

namespace korvane::test {

class DesktopPump {
public:
    DesktopPump(sim::Desktop& desktop, std::function<void(sim::Desktop&)> setup);
    ~DesktopPump();
    DesktopPump(const DesktopPump&) = delete;
    DesktopPump& operator=(const DesktopPump&) = delete;

    // The pump blocks (answers nothing) until resume(); the thread and what it owns stay. Returns
    // once the pump is blocked. Once per pump.
    void hang();
    void resume();
    win::ThreadId thread_id() const { return thread_id_; }
    win::WindowHandle window() const { return window_; }

private:
    sim::Desktop& desktop_;
    win::WindowHandle window_;  // the pump's own window, to reach and stop it
    win::ThreadId thread_id_ = 0;
    std::atomic<bool> hung_{false};
    std::promise<void> entered_;
    std::promise<void> resumed_;
    std::shared_future<void> resumed_future_ = resumed_.get_future().share();
    std::jthread thread_;
};

}  // namespace korvane::test
