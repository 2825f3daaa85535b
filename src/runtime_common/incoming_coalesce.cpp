#include "runtime_common/incoming_coalesce.hpp"

#include "logging.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"
#include "runtime_common/input_route.hpp"
#include "util/text.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::runtime_common {

namespace {

constexpr std::string_view kCoreTarget = "korvane::core";

// Control traffic that reaches this channel has already been handled by the peer session.
bool dropped_kind(const protocol::WireMessage& m) {
    using namespace protocol;
    return holds<Discovery>(m) || holds<Auth>(m) || holds<AuthOk>(m) || holds<AuthFail>(m) || holds<ScreenInfo>(m) ||
           holds<ScreenLayout>(m) || holds<ScreenShareState>(m) || holds<InputDevices>(m) ||
           holds<InputDevicesRequest>(m) || holds<InputDeviceSharing>(m) || holds<Heartbeat>(m) ||
           holds<ScreenshotRequest>(m);
}

}  // namespace

bool sender_deleted_here(const screen_layout::ScreenLayout& layout, const net::IncomingMessage& item) {
    const std::uint64_t here = screen_layout::next_local_stamp_source(layout);
    std::optional<std::string_view> device;
    if (item.device_id && !is_blank(*item.device_id)) device = trim(*item.device_id);
    const auto id = screen_layout::peer_id(item.addr);
    for (const auto& entry : layout.deleted) {
        if (entry.geometry_source_id == here && screen_layout::screen_node_matches(entry, id, device)) return true;
    }
    return false;
}

asio::awaitable<void> coalesce_incoming_input(Receiver<net::IncomingMessage> incoming, CoalescerLinks links,
                                              CancelReceiver stop) {
    using namespace asio::experimental::awaitable_operators;
    using Try = Receiver<net::IncomingMessage>::TryStatus;
    std::deque<net::IncomingMessage> pending;
    std::deque<net::IncomingMessage> backlog;  // clipboard messages waiting for room
    bool incoming_open = true;
    Receiver<net::IncomingMessage>::Waiter waiter;
    for (;;) {
        if (stop.raised()) co_return;
        // The backlog first, as far as the clipboard channel takes it, so their order stays the peers'.
        while (!backlog.empty()) {
            auto r = links.clipboard.try_send(std::move(backlog.front()));
            if (r.status == SendStatus::Closed) co_return;
            if (r.status == SendStatus::Full) {
                backlog.front() = std::move(*r.value);
                break;
            }
            backlog.pop_front();
        }
        if (!incoming_open && pending.empty() && backlog.empty()) co_return;

        const bool take = backlog.size() < kCoalesceClipboardBacklog;
        std::optional<net::IncomingMessage> item;
        if (!pending.empty()) {
            item = std::move(pending.front());
            pending.pop_front();
        } else if (take && incoming_open) {
            auto r = incoming.try_receive();
            if (r.status == Try::Item) {
                item = std::move(r.value);
            } else if (r.status == Try::Closed) {
                incoming_open = false;
                continue;
            }
        }
        if (item) {
            input::coalesce_moves(*item, pending, incoming, "pending", "try_recv", links.input_trace);
            if (protocol::is_clipboard_message(item->message)) {
                if (backlog.empty()) {
                    auto sent = links.clipboard.try_send(std::move(*item));
                    if (sent.status == SendStatus::Closed) co_return;
                    if (sent.status == SendStatus::Full) backlog.push_back(std::move(*sent.value));
                } else {
                    backlog.push_back(std::move(*item));
                }
                continue;
            }
            if (dropped_kind(item->message)) continue;
            if (links.deleted_peer && links.deleted_peer(*item)) {
                if (links.input_trace && logging::enabled(logging::Level::Info, kCoreTarget)) {
                    logging::info(kCoreTarget, "[input:incoming:drop] addr={} frame={} reason=deleted_peer msg={}",
                                  item->addr.to_string(), input::format_optional_frame(item->frame),
                                  protocol::format_message_summary(item->message));
                }
                continue;
            }
            if (links.inject.try_send(input::InjectItem(std::move(*item))).status == SendStatus::Closed) co_return;
            continue;
        }
        // Nothing to do at once: wait for a message, for room in the clipboard channel or the stop.
        const bool wait_incoming = take && incoming_open;
        if (wait_incoming && !backlog.empty()) {
            co_await (incoming.wait_ready(waiter) || links.clipboard.wait_space() || stop.changed());
        } else if (wait_incoming) {
            co_await (incoming.wait_ready(waiter) || stop.changed());
        } else {
            co_await (links.clipboard.wait_space() || stop.changed());
        }
    }
}

IncomingCoalescer::IncomingCoalescer(const asio::any_io_executor& executor, Receiver<net::IncomingMessage> incoming,
                                     CoalescerLinks links, std::function<void(std::exception_ptr)> on_error)
    : task_(executor,
            [&](CancelReceiver stop) {
                return coalesce_incoming_input(std::move(incoming), std::move(links), std::move(stop));
            },
            std::move(on_error)) {}

}  // namespace korvane::runtime_common
