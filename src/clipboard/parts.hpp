#pragma once
// The clipboard's long-lived parts of the core: the poll and the worker, each on a plain thread of its
// own (unnamed: they keep the process's name), started with what they use and stopped by the core in
// the reverse order of the start.
#include <chrono>
#include <memory>

#include "clipboard/poll.hpp"
#include "clipboard/routes.hpp"
#include "clipboard/sender_threads.hpp"
#include "clipboard/shared.hpp"
#include "clipboard/worker.hpp"
#include "win/clipboard/ole_thread.hpp"
#include "net/context.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"
#include "util/time.hpp"
#include "win/clipboard_api.hpp"

namespace korvane::clipboard {

// The poll: a tick every 350 ms until the stop or until the outbound channel is closed.
class ClipboardPoll final : public CorePart {
public:
    ClipboardPoll(std::shared_ptr<ClipboardShared> shared, win::ClipboardApi& api, OutboundSender outbound,
                  Clock clock = system_clock());

    void request_stop() override { thread_.request_stop(); }
    bool finished() const override { return thread_.finished(); }

private:
    PartThread thread_;
};

// The worker, the sender threads it starts and its OLE clipboard thread: finished once its thread,
// the senders and the OLE thread have returned. The core stops the clipboard routing task first: its
// channel is then closed, and a sender still streaming ends at its next message; the stop ends the
// waits of pastes and sends the OLE thread its WM_QUIT.
class ClipboardWorker final : public CorePart {
public:
    ClipboardWorker(ClipWorkerContext ctx, Receiver<net::IncomingMessage> inbound);

    void request_stop() override;
    bool finished() const override;

private:
    std::shared_ptr<SenderThreads> senders_;
    std::shared_ptr<platform::OleClipboardOwner> ole_;
    PartThread thread_;
};

}  // namespace korvane::clipboard
