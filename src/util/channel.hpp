#pragma once
// One bounded multi-producer, single-consumer queue for every channel of the core: coroutines on the
// runtime await room or items, plain threads block for them, and the free capacity can be read (the
// outbound peer queues pace bulk data by it). An unbounded channel is the same queue with no limit.
//
// Closing: the channel closes for senders when the receiver is dropped or closes it, and stops
// delivering to the receiver once it is empty and every sender is gone.
//
// Async waiters park on a one-slot wake-up channel of Asio's: a wake-up posted before the waiter
// starts waiting is kept, so none is lost between the check and the wait. A task that waits on a
// receiver again and again (the peer writer, once per message) keeps one Receiver::Waiter for its
// whole life; other waits, and senders waiting for room (a full channel, the rare case), make theirs
// per wait. A waiter belongs to the waiting task's frame, never to the channel: a channel can outlive
// the runtime whose Asio services every waiter uses.
//
// All state is under one mutex, never held across a wait. Lock order: the channel's mutex before the
// receiver's waiter's own (Asio) mutex: the receiver's waiter is rung under the channel's mutex, so it
// cannot go away between being taken off the channel and being rung.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "util/asio.hpp"
#include "util/ring_queue.hpp"
#include <asio/experimental/concurrent_channel.hpp>

namespace korvane {

enum class SendStatus { Queued, Full, Closed };

template <class T>
struct SendResult {
    SendStatus status = SendStatus::Queued;
    std::optional<T> value;  // handed back when not queued
    bool queued() const { return status == SendStatus::Queued; }
};

namespace channel_detail {

// Two arguments: a one-argument error signature is ambiguous for this Asio's channel traits.
using Wake = asio::experimental::concurrent_channel<void(asio::error_code, int)>;

struct AsyncWaiter {
    explicit AsyncWaiter(const asio::any_io_executor& ex) : wake(ex, 1) {}
    Wake wake;
};

template <class T>
struct State {
    explicit State(std::size_t cap) : capacity(cap) {}
    std::mutex mu;
    std::condition_variable cv_space;  // blocking senders
    std::condition_variable cv_items;  // blocking receiver
    RingQueue<T> items;
    std::size_t capacity;
    // Counted without the lock, so that cloning a sender (once per input event) costs one atomic
    // step; the last one to go takes the lock to tell the receiver.
    std::atomic<std::size_t> senders{0};
    bool receiver_closed = false;
    std::list<std::shared_ptr<AsyncWaiter>> space_waiters;
    // The waiter of the receiver's wait in progress, none while it does not wait; rung once, by
    // whoever takes it off.
    AsyncWaiter* item_waiter = nullptr;
    // Set by Receiver::interrupt: the receiver's next (or current) wait returns without an item.
    bool interrupted = false;

    bool closed_for_senders() const { return receiver_closed; }
    bool finished_for_receiver() const { return items.empty() && (senders == 0 || receiver_closed); }
    // Under `mu`.
    void wake_receiver() {
        if (auto* w = std::exchange(item_waiter, nullptr)) w->wake.try_send(asio::error_code{}, 0);
    }

    static void ring(const std::shared_ptr<AsyncWaiter>& w) {
        if (w) w->wake.try_send(asio::error_code{}, 0);
    }
};

}  // namespace channel_detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<channel_detail::State<T>> s) : s_(std::move(s)) { attach(); }
    Sender(const Sender& o) : s_(o.s_) { attach(); }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { detach(); }

    explicit operator bool() const { return s_ != nullptr; }

    // Queues without waiting.
    SendResult<T> try_send(T value) {
        {
            std::lock_guard lock(s_->mu);
            if (s_->closed_for_senders()) return {SendStatus::Closed, std::move(value)};
            if (s_->items.size() >= s_->capacity) return {SendStatus::Full, std::move(value)};
            s_->items.push_back(std::move(value));
            s_->wake_receiver();
        }
        s_->cv_items.notify_one();
        return {SendStatus::Queued, std::nullopt};
    }

    // Waits for room at most `timeout` (forever when none); Full means the time ran out.
    asio::awaitable<SendResult<T>> send(T value, std::optional<std::chrono::steady_clock::duration> timeout = {}) {
        using namespace asio::experimental::awaitable_operators;
        auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout : std::chrono::steady_clock::time_point::max();
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            auto r = try_send(std::move(value));
            if (r.status != SendStatus::Full) co_return r;
            value = std::move(*r.value);
            if (std::chrono::steady_clock::now() >= deadline) co_return SendResult<T>{SendStatus::Full, std::move(value)};
            auto waiter = std::make_shared<channel_detail::AsyncWaiter>(ex);
            {
                std::lock_guard lock(s_->mu);
                if (s_->closed_for_senders()) co_return SendResult<T>{SendStatus::Closed, std::move(value)};
                if (s_->items.size() < s_->capacity) continue;
                s_->space_waiters.push_back(waiter);
            }
            asio::steady_timer timer(ex, deadline);
            co_await (waiter->wake.async_receive(asio::as_tuple(asio::use_awaitable)) ||
                      timer.async_wait(asio::as_tuple(asio::use_awaitable)));
            forget(waiter);
        }
    }

    // Completes once a slot is free or the channel is closed; queues nothing, so it is safe to race
    // against timers (a send that lost such a race could still have queued its value). Another sender
    // may take the slot first: try_send again and wait again when it reports Full.
    asio::awaitable<void> wait_space() {
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            auto waiter = std::make_shared<channel_detail::AsyncWaiter>(ex);
            {
                std::lock_guard lock(s_->mu);
                if (s_->closed_for_senders() || s_->items.size() < s_->capacity) co_return;
                s_->space_waiters.push_back(waiter);
            }
            auto [ec, unused] = co_await waiter->wake.async_receive(asio::as_tuple(asio::use_awaitable));
            (void)unused;
            forget(waiter);
            if (ec) throw asio::system_error(ec);  // cancelled by an enclosing operation
        }
    }

    // For plain threads: waits for room at most `timeout` (forever when none).
    SendResult<T> send_blocking(T value, std::optional<std::chrono::steady_clock::duration> timeout = {}) {
        {
            std::unique_lock lock(s_->mu);
            auto room = [&] { return s_->closed_for_senders() || s_->items.size() < s_->capacity; };
            if (timeout) {
                if (!s_->cv_space.wait_for(lock, *timeout, room)) return {SendStatus::Full, std::move(value)};
            } else {
                s_->cv_space.wait(lock, room);
            }
            if (s_->closed_for_senders()) return {SendStatus::Closed, std::move(value)};
            s_->items.push_back(std::move(value));
            s_->wake_receiver();
        }
        s_->cv_items.notify_one();
        return {SendStatus::Queued, std::nullopt};
    }

    // Slots that can still be filled without waiting (0 once closed).
    std::size_t free_capacity() const {
        std::lock_guard lock(s_->mu);
        if (s_->closed_for_senders()) return 0;
        return s_->capacity - std::min(s_->capacity, s_->items.size());
    }
    std::size_t capacity() const { return s_->capacity; }
    bool is_closed() const {
        std::lock_guard lock(s_->mu);
        return s_->closed_for_senders();
    }
    bool same_channel(const Sender& o) const { return s_ == o.s_; }

private:
    void attach() {
        if (s_) s_->senders.fetch_add(1, std::memory_order_relaxed);
    }
    void detach() {
        if (!s_) return;
        if (s_->senders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Under the lock, so a receiver that saw a sender left is already waiting when told.
            {
                std::lock_guard lock(s_->mu);
                s_->wake_receiver();
            }
            s_->cv_items.notify_all();
        }
        s_.reset();
    }
    // Drops a waiter that woke (or timed out); a wake-up it received but did not use goes to the next.
    void forget(const std::shared_ptr<channel_detail::AsyncWaiter>& w) {
        std::shared_ptr<channel_detail::AsyncWaiter> next;
        {
            std::lock_guard lock(s_->mu);
            s_->space_waiters.remove(w);
            if (s_->items.size() < s_->capacity && !s_->space_waiters.empty()) next = s_->space_waiters.front();
        }
        channel_detail::State<T>::ring(next);
    }

    std::shared_ptr<channel_detail::State<T>> s_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    explicit operator bool() const { return s_ != nullptr; }

    enum class TryStatus { Item, Empty, Closed };
    struct TryResult {
        TryStatus status;
        std::optional<T> value;
    };

    TryResult try_receive() {
        std::optional<T> v;
        std::list<std::shared_ptr<channel_detail::AsyncWaiter>> space;
        {
            std::lock_guard lock(s_->mu);
            if (s_->items.empty()) {
                return {s_->finished_for_receiver() ? TryStatus::Closed : TryStatus::Empty, std::nullopt};
            }
            v.emplace(std::move(s_->items.front()));
            s_->items.pop_front();
            space.swap(s_->space_waiters);
        }
        s_->cv_space.notify_one();
        for (const auto& w : space) channel_detail::State<T>::ring(w);
        return {TryStatus::Item, std::move(v)};
    }

    // The wake-up channel of a task that waits on this receiver again and again, kept by that task
    // (see the top of this file). Made at the first wait, with that wait's executor.
    class Waiter {
    public:
        Waiter() = default;
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;

    private:
        friend class Receiver;
        std::optional<channel_detail::AsyncWaiter> w_;
    };

    // Completes once an item is waiting, the channel is finished, or interrupt() was called since the
    // last wait; takes nothing, so it is safe to race against timers and signals (a receive that lost
    // such a race could lose its item).
    asio::awaitable<void> wait_ready(Waiter& waiter) {
        if (!waiter.w_) waiter.w_.emplace(co_await asio::this_coro::executor);
        channel_detail::AsyncWaiter* w = &*waiter.w_;
        for (;;) {
            {
                std::lock_guard lock(s_->mu);
                if (std::exchange(s_->interrupted, false)) co_return;
                if (!s_->items.empty() || s_->finished_for_receiver()) co_return;
                s_->item_waiter = w;
            }
            // Takes the waiter off the channel however the wait ends, the frame's destruction by a
            // stopped runtime included.
            Registration registered{s_, w};
            auto [ec, unused] = co_await w->wake.async_receive(asio::as_tuple(asio::use_awaitable));
            (void)unused;
            if (ec) {
                // Cancelled by an enclosing operation. The wake-up channel is replaced, not reused:
                // Asio 1.22 leaves a one-slot channel whose waiting receive was cancelled refusing
                // try_send until a receive waits again, so a wake-up sent while the next wait is
                // being set up would be lost and that wait would never end. A new channel also
                // drops any wake-up that raced the cancellation, which must not end the next wait
                // early. Nothing rings it after end(): rings happen under the channel's mutex.
                registered.end();
                waiter.w_.reset();
                throw asio::system_error(ec);
            }
        }
    }
    // The same with a waiter made for this one wait.
    asio::awaitable<void> wait_ready() {
        Waiter waiter;
        co_await wait_ready(waiter);
    }

    // Makes the receiver's current wait_ready return (or its next one, when it is not waiting): for a
    // receiver that also waits for other things and is told of them this way. Any thread.
    void interrupt() {
        std::lock_guard lock(s_->mu);
        s_->interrupted = true;
        s_->wake_receiver();
    }

    // The next item, or none once the channel is closed and drained. Not for racing (see wait_ready).
    asio::awaitable<std::optional<T>> receive() {
        for (;;) {
            auto r = try_receive();
            if (r.status == TryStatus::Item) co_return std::move(r.value);
            if (r.status == TryStatus::Closed) co_return std::nullopt;
            co_await wait_ready();
        }
    }

    // For plain threads: the next item, none when closed and drained or when `timeout` ran out
    // (`timed_out` tells which).
    std::optional<T> receive_blocking(std::optional<std::chrono::steady_clock::duration> timeout = {},
                                      bool* timed_out = nullptr) {
        std::optional<T> v;
        {
            std::unique_lock lock(s_->mu);
            auto ready = [&] { return !s_->items.empty() || s_->finished_for_receiver(); };
            bool ok = true;
            if (timeout) ok = s_->cv_items.wait_for(lock, *timeout, ready);
            else s_->cv_items.wait(lock, ready);
            if (timed_out) *timed_out = !ok;
            if (!ok || s_->items.empty()) return std::nullopt;
            v.emplace(std::move(s_->items.front()));
            s_->items.pop_front();
        }
        space_freed();
        return v;
    }

    std::size_t size() const {
        std::lock_guard lock(s_->mu);
        return s_->items.size();
    }

    // Closes the channel for senders; items already queued can still be received.
    void close() {
        if (!s_) return;
        std::list<std::shared_ptr<channel_detail::AsyncWaiter>> waiters;
        {
            std::lock_guard lock(s_->mu);
            if (s_->receiver_closed) return;
            s_->receiver_closed = true;
            waiters.swap(s_->space_waiters);
        }
        s_->cv_space.notify_all();
        for (auto& w : waiters) channel_detail::State<T>::ring(w);
    }

    // A new sender for this channel (the channel must still be open for that to be useful).
    Sender<T> make_sender() const { return Sender<T>(s_); }

private:
    struct Registration {
        std::shared_ptr<channel_detail::State<T>> s;
        channel_detail::AsyncWaiter* w;
        void end() {
            if (!s) return;
            {
                std::lock_guard lock(s->mu);
                if (s->item_waiter == w) s->item_waiter = nullptr;
            }
            // Last owner possible: the state, its mutex included, may go with this reset.
            s.reset();
        }
        ~Registration() { end(); }
    };

    // Every space waiter is rung and taken off the list; those that lose the slot to another wait
    // again. Ringing only the first in line let one waiter that never came back (its wait ended
    // without taking itself off) absorb every ring, and the live waiter behind it slept for good.
    void space_freed() {
        std::list<std::shared_ptr<channel_detail::AsyncWaiter>> waiters;
        {
            std::lock_guard lock(s_->mu);
            waiters.swap(s_->space_waiters);
        }
        s_->cv_space.notify_one();
        for (const auto& w : waiters) channel_detail::State<T>::ring(w);
    }

    std::shared_ptr<channel_detail::State<T>> s_;
};

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto s = std::make_shared<channel_detail::State<T>>(capacity);
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace korvane
