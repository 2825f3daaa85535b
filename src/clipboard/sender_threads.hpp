#pragma once
// The threads that answer one request each (text, image and file senders). Whoever starts a request's
// thread does not wait for it; this object counts the ones still running, so that the core's shutdown
// can wait for them before the logger goes, and joins every thread it started: ended ones at the next
// start, the rest when it goes. A sender ends at its next message once the clipboard outbound channel
// is closed, so that join waits at most for one message's work.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace korvane::clipboard {

// The stack of each sender thread.
inline constexpr std::size_t kSenderStackSize = 2 * 1024 * 1024;

class SenderThreads {
public:
    SenderThreads() = default;
    SenderThreads(const SenderThreads&) = delete;
    SenderThreads& operator=(const SenderThreads&) = delete;
    // Joins every thread still unjoined; never destroy it on one of its own threads.
    ~SenderThreads();

    // Starts `body` on a thread of its own with a 2 MiB stack. A thread that cannot be started is
    // logged (naming `what`) and false is returned; the request it was for then stays unanswered. An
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
        std::vector<pthread_t> ended;  // bodies returned, threads not joined yet
        // A body has returned (on its thread, `self`; none when the thread never started).
        void finished(const pthread_t* self);
    };

private:
    // Joins the threads whose bodies have returned.
    void reap();

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::mutex threads_mu_;
    std::vector<pthread_t> threads_;  // started and not joined
};

}  // namespace korvane::clipboard
