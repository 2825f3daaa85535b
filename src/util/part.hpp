#pragma once
// The long-lived parts of the core (discovery, the firewall check after listening, the input route
// thread, the clipboard routing task, the workers still to come) and what they are made of: threads
// and runtime tasks that belong to one object, so that the core can stop them and knows when they have
// ended. No part leaves a thread or a task behind: a part's destructor joins its threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/acting_user.hpp"
#include "util/asio.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"

namespace korvane {

// One long-lived part: started by its constructor with everything it needs. The core stops its parts
// in the reverse order of their start: it asks each to stop, waits until it has finished, and only
// then destroys it, so that the destructor's join never waits.
class CorePart {
public:
    virtual ~CorePart() = default;
    // Never blocks: the part's threads and tasks see the request at their next check or wait.
    virtual void request_stop() = 0;
    // Every thread and task of the part has returned.
    virtual bool finished() const = 0;
};

// Names the calling thread (Linux keeps 15 bytes); none gives it the process's name, which a new
// thread would otherwise inherit from whichever thread started it.
void name_this_thread(const std::optional<std::string>& name);

// A thread of a part: a std::jthread started at construction, acting for the same user as the thread
// that made it (util/acting_user.hpp), asked to stop by request_stop() and joined by the destructor.
class PartThread {
    struct State {
        std::atomic<bool> running{true};
        std::atomic<bool> finished{false};
        std::mutex mu;  // only for the sleeps' wake-up
        std::condition_variable cv;
    };

public:
    // What the body sees of its thread.
    class Run {
    public:
        explicit Run(State& s) : s_(s) {}
        // True until the stop is asked for; the flag for bodies that take a running flag.
        const std::atomic<bool>& running() const { return s_.running; }
        // Sleeps, ending early at the stop; false when it ended so.
        bool sleep_for(std::chrono::nanoseconds d) const;

    private:
        State& s_;
    };

    PartThread() = default;
    template <class Body>
    PartThread(std::optional<std::string> name, Body body) : state_(std::make_shared<State>()) {
        thread_ = std::jthread([state = state_, name = std::move(name), folders = acting_user_folders(),
                                body = std::move(body)]() mutable {
            ActAsUser acting(std::move(folders));
            name_this_thread(name);
            struct Done {
                State& s;
                ~Done() { s.finished.store(true); }
            } done{*state};
            body(Run(*state));
        });
    }
    PartThread(PartThread&&) = default;
    PartThread& operator=(PartThread&&) = delete;  // would join a thread never asked to stop
    ~PartThread() { request_stop(); }

    void request_stop();
    bool finished() const { return !state_ || state_->finished.load(); }

private:
    std::shared_ptr<State> state_;
    std::jthread thread_;
};

// A task of a part on the runtime: spawned at construction with a stop signal of its own, which
// request_stop() raises; finished once the task has returned, or thrown (`on_error` gets the
// exception first).
//
// The task runs on a strand of its own. Its waits race several operations (`a || b`), whose branches
// are started and cancelled through cancellation slots that are not safe to use from two threads at
// once; on the bare multi-threaded runtime one branch could finish and cancel the other while that
// one was still being started on another worker, which crashed the core under heavy traffic.
class PartTask {
public:
    PartTask() = default;
    // `make` takes the task's receiving end of the stop signal and returns the task.
    template <class MakeTask>
    PartTask(const asio::any_io_executor& executor, MakeTask make, std::function<void(std::exception_ptr)> on_error)
        : stop_(new_cancel_signal().first), finished_(std::make_shared<std::atomic<bool>>(false)) {
        asio::co_spawn(asio::make_strand(executor), make(stop_.subscribe()),
                       [finished = finished_, on_error = std::move(on_error)](std::exception_ptr e) {
                           if (e && on_error) on_error(e);
                           finished->store(true);
                       });
    }

    void request_stop() {
        if (finished_) raise_cancel_signal(stop_);
    }
    bool finished() const { return !finished_ || finished_->load(); }

private:
    CancelSender stop_;
    std::shared_ptr<std::atomic<bool>> finished_;
};

// For a part's task: the next item of `rx`, or none once `stop` is raised or the channel has ended.
// Only the wait is raced against the stop, so an item is never taken by a receive that then loses.
// The task keeps `waiter` across its calls.
template <class T>
asio::awaitable<std::optional<T>> receive_unless_stopped(Receiver<T>& rx, typename Receiver<T>::Waiter& waiter,
                                                         CancelReceiver& stop) {
    using namespace asio::experimental::awaitable_operators;
    for (;;) {
        if (stop.raised()) co_return std::nullopt;
        auto r = rx.try_receive();
        if (r.status == Receiver<T>::TryStatus::Item) co_return std::move(r.value);
        if (r.status == Receiver<T>::TryStatus::Closed) co_return std::nullopt;
        auto woke = co_await (rx.wait_ready(waiter) || stop.changed());
        if (woke.index() == 1) co_return std::nullopt;
    }
}

// Stops the parts from the last started to the first: each is asked to stop, waited for (on the
// runtime, so that a part whose thread waits on the runtime can still finish) and destroyed before
// the one before it is asked. Leaves `parts` empty.
asio::awaitable<void> stop_parts_in_reverse(std::vector<std::unique_ptr<CorePart>>& parts);

}  // namespace korvane
