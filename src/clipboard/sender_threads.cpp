#include "clipboard/sender_threads.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

#include "clipboard/shared.hpp"
#include "logging.hpp"
#include "util/acting_user.hpp"

namespace korvane::clipboard {

namespace {

struct Start {
    std::shared_ptr<SenderThreads::State> state;
    std::function<void()> body;
    std::string what;
    std::optional<UserFolders> folders;  // the starter's, so a sender keeps its machine's files
};

void* thread_main(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    ActAsUser acting(std::move(start->folders));
    try {
        start->body();
    } catch (const std::exception& e) {
        logging::warn(kClipLog, "[clip] {} thread failed: {}", start->what, e.what());
    } catch (...) {
        logging::warn(kClipLog, "[clip] {} thread failed", start->what);
    }
    auto state = std::move(start->state);
    start.reset();  // the body's captures go before the count drops
    const pthread_t self = pthread_self();
    state->finished(&self);
    return nullptr;
}

}  // namespace

void SenderThreads::State::finished(const pthread_t* self) {
    std::lock_guard lock(mu);
    if (self) ended.push_back(*self);
    if (--running == 0) idle.notify_all();
}

SenderThreads::~SenderThreads() {
    std::lock_guard lock(threads_mu_);
    for (const pthread_t t : threads_) pthread_join(t, nullptr);
}

void SenderThreads::reap() {
    std::vector<pthread_t> ended;
    {
        std::lock_guard lock(state_->mu);
        ended.swap(state_->ended);
    }
    std::lock_guard lock(threads_mu_);
    for (const pthread_t t : ended) {
        for (auto it = threads_.begin(); it != threads_.end(); ++it) {
            if (pthread_equal(*it, t)) {
                pthread_join(t, nullptr);
                threads_.erase(it);
                break;
            }
        }
    }
}

bool SenderThreads::spawn(std::string_view what, std::function<void()> body) {
    reap();
    auto start = std::make_unique<Start>(Start{state_, std::move(body), std::string(what), acting_user_folders()});
    {
        std::lock_guard lock(state_->mu);
        ++state_->running;
    }
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc == 0) {
        rc = pthread_attr_setstacksize(&attr, kSenderStackSize);
        pthread_t thread{};
        // Registered before the thread can end, so that a reap finds it; the lock also keeps the
        // destructor from joining while the list grows.
        std::lock_guard lock(threads_mu_);
        if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, start.get());
        if (rc == 0) threads_.push_back(thread);
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        logging::warn(kClipLog, "[clip] failed to spawn {} thread: {}", what, std::strerror(rc));
        state_->finished(nullptr);
        return false;
    }
    (void)start.release();  // the thread owns it now
    return true;
}

bool SenderThreads::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mu);
    return state_->idle.wait_for(lock, limit, [this] { return state_->running == 0; });
}

std::size_t SenderThreads::running() const {
    std::lock_guard lock(state_->mu);
    return state_->running;
}

}  // namespace korvane::clipboard
