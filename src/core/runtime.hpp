#pragma once
// The core's multi-threaded asynchronous runtime: an Asio io_context driven by a pool of worker
// threads named "korvane-core", on which the run function runs to completion. The workers act for the
// same user as the thread that starts the runtime (util/acting_user.hpp).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "util/asio.hpp"
#include "util/error.hpp"

namespace korvane::core {

inline constexpr std::string_view kWorkerThreadsVariable = "KORVANE_WORKER_THREADS";
inline constexpr const char* kWorkerThreadName = "korvane-core";

// The worker count: the override when one is given (it must be a whole number above zero), else the
// processor count, at least 1.
Result<std::size_t> parse_worker_count(std::optional<std::string_view> override_value, std::size_t processors);

class CoreRuntime {
public:
    // Starts the workers; the error text is the system's when a thread cannot be started.
    static Result<std::unique_ptr<CoreRuntime>> start(std::size_t workers);
    ~CoreRuntime();  // stops the context, joins the workers, and drops what never ran
    CoreRuntime(const CoreRuntime&) = delete;
    CoreRuntime& operator=(const CoreRuntime&) = delete;

    asio::io_context& context() { return io_; }
    std::size_t worker_count() const { return workers_.size(); }

    // Runs the task on the workers and blocks the calling thread until it finishes. An exception that
    // escapes the task becomes its error.
    Status block_on(asio::awaitable<Status> task);

private:
    explicit CoreRuntime(std::size_t workers);
    void shut_down();

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> workers_;
};

// Builds the runtime from the environment and the processor count, runs the task (the core's run
// function) on it and returns its result; a runtime that cannot be built gives
// "failed to start core runtime: " and the reason.
Status run_core_runtime(const std::function<asio::awaitable<Status>()>& run);

}  // namespace korvane::core
