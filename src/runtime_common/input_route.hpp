#pragma once
// The input route thread: carries the input router's output to the peers. It is a plain thread, not a
// task of the runtime, because it blocks until each send has finished there; pointer moves queued
// behind each other for the same target are merged into the newest one first, so a slow send never
// builds up a backlog of stale positions.
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string_view>

#include "input/route_item.hpp"
#include "net/context.hpp"
#include "net/outbound_queue.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"

namespace korvane::runtime_common {

inline constexpr std::string_view kLogTarget = "korvane::runtime_common";

// The longest wait for the next item before the thread looks at its running flag again.
inline constexpr std::chrono::milliseconds kInputRouteWait{250};

// A pointer move is replaced by the moves queued right behind it for the same target: only the newest
// position matters. The first item that does not match is held back. Never waits.
void coalesce_pointer_moves(input::InputRouteItem& item, Receiver<input::InputRouteItem>& routes,
                            std::deque<input::InputRouteItem>& held_back, bool input_trace);

// One item to its peer: to the target when it names one; realtime input without a target straight to
// every connected peer's queue; anything else broadcast.
asio::awaitable<void> send_route_item(std::shared_ptr<net::NetContext> ctx, input::InputRouteItem item,
                                      net::OutboundEnv env = {});

// The thread body: runs until `running` is false or the channel is closed and drained. It must not
// run on a thread of the runtime.
void input_route_thread(std::shared_ptr<net::NetContext> ctx, Receiver<input::InputRouteItem> routes,
                        const std::atomic<bool>& running, net::OutboundEnv env = {});

// The thread as a part of the core: unnamed; a stop is seen within one wait of kInputRouteWait or
// when the send in progress has finished.
class InputRouteThread final : public CorePart {
public:
    InputRouteThread(std::shared_ptr<net::NetContext> ctx, Receiver<input::InputRouteItem> routes,
                     net::OutboundEnv env = {});

    void request_stop() override { thread_.request_stop(); }
    bool finished() const override { return thread_.finished(); }

private:
    std::shared_ptr<net::NetTaskToken> token_;
    PartThread thread_;
};

}  // namespace korvane::runtime_common
