#pragma once
// The threads that answer one request each (text, image and file senders). A request's thread is not
// joined by whoever started it; this object counts the ones still running so that the core's shutdown
// can wait for them briefly before the logger goes.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace korvane::clipboard {

// The stack of each sender thread.
inline constexpr std::size_t kSenderStackSize = 2 * 1024 * 1024;

class SenderThreads {
public:
    // Starts `body` on a detached thread with a 2 MiB stack. A thread that cannot be started is logged
    // (naming `what`) and false is returned; the request it was for then stays unanswered. An
    // exception that leaves the body is logged and ends only that thread.
    bool spawn(std::string_view what, std::function<void()> body);

    // Waits at most `limit` for every started body to return; true when none is left.
    bool wait_idle(std::chrono::milliseconds limit);
    std::size_t running() const;

    // The count the threads report to; it outlives this object while a thread still runs.
    struct State {
        std::mutex mu;
        std::condition_variable idle;
        std::size_t running = 0;
        void finished();
    };

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace korvane::clipboard
