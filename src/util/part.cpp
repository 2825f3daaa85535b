#include "util/part.hpp"

#include <errno.h>
#include <pthread.h>

namespace korvane {

void name_this_thread(const std::optional<std::string>& name) {
    constexpr std::size_t kKept = 15;
    const std::string full = name ? *name : std::string(program_invocation_short_name);
    ::pthread_setname_np(::pthread_self(), full.substr(0, kKept).c_str());
}

bool PartThread::Run::sleep_for(std::chrono::nanoseconds d) const {
    std::unique_lock lock(s_.mu);
    return !s_.cv.wait_for(lock, d, [&] { return !s_.running.load(); });
}

void PartThread::request_stop() {
    if (!state_) return;
    {
        // Under the sleeps' mutex, so that a sleeper between its check and its wait cannot miss it.
        std::lock_guard lock(state_->mu);
        state_->running.store(false);
    }
    state_->cv.notify_all();
    thread_.request_stop();
}

asio::awaitable<void> stop_parts_in_reverse(std::vector<std::unique_ptr<CorePart>>& parts) {
    constexpr std::chrono::milliseconds kPoll{5};
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!parts.empty()) {
        parts.back()->request_stop();
        while (!parts.back()->finished()) {
            timer.expires_after(kPoll);
            co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        }
        parts.pop_back();
    }
}

}  // namespace korvane
