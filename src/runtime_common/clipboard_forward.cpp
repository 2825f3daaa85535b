#include "runtime_common/clipboard_forward.hpp"

#include "protocol/traffic.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::runtime_common {

asio::awaitable<void> forward_incoming(Receiver<net::IncomingMessage>& incoming,
                                       Sender<net::IncomingMessage>& clipboard, CancelReceiver stop,
                                       std::function<void(net::IncomingMessage)> other) {
    using namespace asio::experimental::awaitable_operators;
    std::deque<net::IncomingMessage> backlog;
    bool incoming_open = true;
    Receiver<net::IncomingMessage>::Waiter waiter;
    for (;;) {
        if (stop.raised()) co_return;
        // The backlog first, as far as the clipboard channel takes it, so the order stays the peers'.
        while (!backlog.empty()) {
            auto r = clipboard.try_send(std::move(backlog.front()));
            if (r.status == SendStatus::Closed) co_return;
            if (r.status == SendStatus::Full) {
                backlog.front() = std::move(*r.value);
                break;
            }
            backlog.pop_front();
        }
        if (!incoming_open && backlog.empty()) co_return;

        const bool take = incoming_open && backlog.size() < kClipboardBacklog;
        if (take) {
            auto r = incoming.try_receive();
            if (r.status == Receiver<net::IncomingMessage>::TryStatus::Item) {
                if (!protocol::is_clipboard_message(r.value->message)) {
                    other(std::move(*r.value));
                } else if (backlog.empty()) {
                    auto sent = clipboard.try_send(std::move(*r.value));
                    if (sent.status == SendStatus::Closed) co_return;
                    if (sent.status == SendStatus::Full) backlog.push_back(std::move(*sent.value));
                } else {
                    backlog.push_back(std::move(*r.value));
                }
                continue;
            }
            if (r.status == Receiver<net::IncomingMessage>::TryStatus::Closed) {
                incoming_open = false;
                continue;
            }
        }
        // Nothing to do at once: wait for a message, for room in the clipboard channel or the stop.
        if (take && !backlog.empty()) {
            co_await (incoming.wait_ready(waiter) || clipboard.wait_space() || stop.changed());
        } else if (take) {
            co_await (incoming.wait_ready(waiter) || stop.changed());
        } else {
            co_await (clipboard.wait_space() || stop.changed());
        }
    }
}

}  // namespace korvane::runtime_common
