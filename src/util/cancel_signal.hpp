#pragma once
// A shared latest-value signal holding a bool: false until raised. Receivers await the change (or the
// sender's end) from coroutines; raising wakes every receiver at once.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "util/asio.hpp"
#include <asio/experimental/concurrent_channel.hpp>

namespace korvane {

namespace signal_detail {
using Wake = asio::experimental::concurrent_channel<void(asio::error_code, int)>;
struct State {
    std::mutex mu;
    bool value = false;
    bool sender_gone = false;
    std::size_t receivers = 0;
    std::vector<std::weak_ptr<Wake>> waiters;
    void wake_all(std::unique_lock<std::mutex>& lock) {
        auto ws = std::move(waiters);
        waiters.clear();
        lock.unlock();
        for (auto& w : ws) {
            if (auto p = w.lock()) p->try_send(asio::error_code{}, 0);
        }
    }
};
}  // namespace signal_detail

class CancelReceiver {
public:
    CancelReceiver() = default;
    explicit CancelReceiver(std::shared_ptr<signal_detail::State> s) : s_(std::move(s)) { attach(); }
    CancelReceiver(const CancelReceiver& o) : s_(o.s_) { attach(); }
    CancelReceiver(CancelReceiver&& o) noexcept : s_(std::move(o.s_)) {}
    CancelReceiver& operator=(CancelReceiver o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~CancelReceiver() {
        if (!s_) return;
        std::lock_guard lock(s_->mu);
        --s_->receivers;
    }

    bool raised() const {
        std::lock_guard lock(s_->mu);
        return s_->value;
    }

    // Completes when the signal is raised or its sending end is gone (at once if that already happened).
    asio::awaitable<void> changed() {
        auto ex = co_await asio::this_coro::executor;
        auto wake = std::make_shared<signal_detail::Wake>(ex, 1);
        {
            std::lock_guard lock(s_->mu);
            if (s_->value || s_->sender_gone) co_return;
            // A wait that lost a race leaves its entry behind; drop those so that a long-lived
            // receiver racing the signal on every pass does not grow the list without bound.
            std::erase_if(s_->waiters, [](const std::weak_ptr<signal_detail::Wake>& w) { return w.expired(); });
            s_->waiters.push_back(wake);
        }
        auto [ec, unused] = co_await wake->async_receive(asio::as_tuple(asio::use_awaitable));
        (void)unused;
        if (ec) throw asio::system_error(ec);  // cancelled by an enclosing operation
    }

private:
    void attach() {
        if (!s_) return;
        std::lock_guard lock(s_->mu);
        ++s_->receivers;
    }
    std::shared_ptr<signal_detail::State> s_;
};

class CancelSender {
public:
    CancelSender() = default;
    explicit CancelSender(std::shared_ptr<signal_detail::State> s) : s_(std::move(s)) {}
    CancelSender(CancelSender&&) noexcept = default;
    CancelSender& operator=(CancelSender&&) noexcept = default;
    ~CancelSender() {
        if (!s_) return;
        std::unique_lock lock(s_->mu);
        s_->sender_gone = true;
        s_->wake_all(lock);
    }
    CancelReceiver subscribe() const { return CancelReceiver(s_); }
    std::size_t receiver_count() const {
        std::lock_guard lock(s_->mu);
        return s_->receivers;
    }
    friend void raise_cancel_signal(const CancelSender& tx);

private:
    std::shared_ptr<signal_detail::State> s_;
};

// The sending end and a first receiving end of a signal holding false.
inline std::pair<CancelSender, CancelReceiver> new_cancel_signal() {
    auto s = std::make_shared<signal_detail::State>();
    CancelReceiver rx(s);
    return {CancelSender(s), std::move(rx)};
}

// Stores true and wakes every waiting receiver; with no receiver left it does nothing.
inline void raise_cancel_signal(const CancelSender& tx) {
    std::unique_lock lock(tx.s_->mu);
    if (tx.s_->receivers == 0) return;
    tx.s_->value = true;
    tx.s_->wake_all(lock);
}

}  // namespace korvane
