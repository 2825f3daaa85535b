#pragma once
// The UI thread's single-shot and repeated timers behind one interface, so that the handlers' delays
// (the 80 ms closes, the 30 ms re-placements, the 350 ms settings debounce, the main window's re-shows,
// the minimise watch) run on Qt's timers in the program and on virtual time in tests. Every timer's
// work runs on the UI thread; a timer can be cancelled through the handle it returns.
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace korvane::glent_app {

// Cancels its timer; a timer that has already fired (or was cancelled) ignores it.
class TimerToken {
public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};
using TimerHandle = std::shared_ptr<TimerToken>;

class UiTimers {
public:
    virtual ~UiTimers() = default;
    // Runs `work` once after `delay`; null when no timer can be started (no event loop on the calling
    // thread), in which case `work` is dropped and never runs.
    virtual TimerHandle single_shot(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Runs `work` every `interval` until the handle is cancelled; null as above.
    virtual TimerHandle repeat(std::chrono::milliseconds interval, std::function<void()> work) = 0;
};

// Qt's timers, on the thread that made this object (the UI thread). Timers still pending when it is
// destroyed never fire.
class QtUiTimers final : public UiTimers {
public:
    QtUiTimers();
    ~QtUiTimers() override;
    TimerHandle single_shot(std::chrono::milliseconds delay, std::function<void()> work) override;
    TimerHandle repeat(std::chrono::milliseconds interval, std::function<void()> work) override;

private:
    bool on_own_thread() const;
    std::unique_ptr<QObject> context_;
};

}  // namespace korvane::glent_app
