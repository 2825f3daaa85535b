#pragma once
// The clipboard worker: every clipboard message a peer sends to this machine is handled here, one at a
// time, on one plain thread. It records which peer each offer and request came from (so that the
// answers find their way back), then dispatches the message by kind. Replies never go to the network
// from here: they go into the clipboard outbound channel, which the core's routing task drains.
//
// Lock order: `routes` is released before `receive` is taken; while `receive` is held the handlers
// take the locks of ClipboardShared one at a time.
#include <atomic>
#include <chrono>
#include <memory>

#include "clipboard/routes.hpp"
#include "clipboard/sender_threads.hpp"
#include "clipboard/shared.hpp"
#include "net/context.hpp"
#include "protocol/wire_message.hpp"
#include "util/channel.hpp"
#include "util/time.hpp"
#include "win/clipboard_api.hpp"

namespace korvane::clipboard {

// The longest wait for the next message before the worker looks at its running flag again.
inline constexpr std::chrono::milliseconds kWorkerWait{250};

namespace platform {
class OleClipboardOwner;
}

struct ClipWorkerContext {
    std::shared_ptr<ClipboardShared> shared;
    std::shared_ptr<SharedClipRoutes> routes;
    std::shared_ptr<SharedReceiveState> receive;
    std::shared_ptr<SenderThreads> senders;
    Clock clock = system_clock();
    // The live clipboard the image sender reads; the OLE thread that installs remote offers. Without
    // them image requests and offers are dropped.
    win::ClipboardApi* api = nullptr;
    std::shared_ptr<platform::OleClipboardOwner> ole{};
};

// The worker's half of the route tables: offers and requests record their sender, ends and cancels
// take the transfer's route out. Prunes old routes first; the caller holds the routes lock.
void record_incoming_clip_route(ClipRouteTables& routes, const net::IncomingMessage& incoming,
                                const Clock& clock = system_clock());

// One message, the receive lock held by the caller. Kinds without a handler are ignored silently.
void handle_clipboard_message(ClipWorkerContext& ctx, const protocol::WireMessage& message, ClipReceiveState& receive);

// Route bookkeeping, the expiry of stalled transfers, then the handler under the receive lock.
void process_incoming_clipboard(ClipWorkerContext& ctx, const net::IncomingMessage& incoming);

// The thread body: ends when `running` is false (looked at between messages and at least every
// kWorkerWait), or when the channel is closed and drained.
void clipboard_worker_thread(ClipWorkerContext ctx, Receiver<net::IncomingMessage> inbound,
                             const std::atomic<bool>& running);

}  // namespace korvane::clipboard
