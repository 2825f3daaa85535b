#include "core/runtime.hpp"
#include "util/task_end.hpp"

#include <pthread.h>

#include <charconv>
#include <cstdlib>
#include <future>
#include <system_error>

#include <fmt/format.h>

#include "util/acting_user.hpp"

namespace korvane::core {

Result<std::size_t> parse_worker_count(std::optional<std::string_view> value, std::size_t processors) {
    if (!value) return processors > 0 ? processors : 1;
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
    bool digits_only = !value->empty() && (*value)[0] != '-' && (*value)[0] != '+';
    if (!digits_only || ec != std::errc{} || end != value->data() + value->size() || n == 0) {
        return fail(fmt::format("{} must be a whole number above zero, not \"{}\"", kWorkerThreadsVariable, *value));
    }
    return n;
}

CoreRuntime::CoreRuntime(std::size_t workers)
    : io_(static_cast<int>(std::min<std::size_t>(workers, 1 << 16))), guard_(asio::make_work_guard(io_)) {}

CoreRuntime::~CoreRuntime() { shut_down(); }

void CoreRuntime::shut_down() {
    guard_.reset();
    io_.stop();
    for (auto& t : workers_) {
        if (t.joinable()) t.join();
    }
    workers_.clear();
}

Result<std::unique_ptr<CoreRuntime>> CoreRuntime::start(std::size_t workers) {
    std::unique_ptr<CoreRuntime> rt(new CoreRuntime(workers));
    try {
        rt->workers_.reserve(workers);
        for (std::size_t i = 0; i < workers; ++i) {
            // The workers act for the user of the thread that starts the runtime: the core's files are
            // read and written from them.
            rt->workers_.emplace_back([io = &rt->io_, folders = acting_user_folders()] {
                ActAsUser acting(folders);
                ::pthread_setname_np(::pthread_self(), kWorkerThreadName);
                io->run();
            });
        }
    } catch (const std::system_error& e) {
        rt->shut_down();
        return fail(Error(e.code().message(), e.code().value()));
    } catch (const std::bad_alloc&) {
        rt->shut_down();
        return fail("out of memory");
    }
    return rt;
}

Status CoreRuntime::block_on(asio::awaitable<Status> task) {
    std::promise<Status> done;
    auto result = done.get_future();
    asio::co_spawn(io_, std::move(task), [&done](std::exception_ptr e, Status s) {
        done.set_value(e ? fail(fmt::format("core run ended by an exception: {}", exception_text(e))) : std::move(s));
    });
    return result.get();
}

Status run_core_runtime(const std::function<asio::awaitable<Status>()>& run) {
    const char* value = std::getenv(std::string(kWorkerThreadsVariable).c_str());
    auto workers = parse_worker_count(value ? std::optional<std::string_view>(value) : std::nullopt,
                                      std::thread::hardware_concurrency());
    if (!workers) return fail(workers.error().with_context("failed to start core runtime"));
    auto runtime = CoreRuntime::start(*workers);
    if (!runtime) return fail(runtime.error().with_context("failed to start core runtime"));
    auto result = (*runtime)->block_on(run());
    runtime->reset();
    return result;
}

}  // namespace korvane::core
