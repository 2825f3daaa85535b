#pragma once
// The core's main loop never waits for the network: every send it asks for runs as a task of its own
// on the runtime, and two long-lived workers carry the traffic of the input router and of the
// clipboard to the peers. The callers neither wait for the tasks nor see their results; send failures
// are logged where they happen.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "clipboard/routes.hpp"
#include "config/peer_credential.hpp"
#include "input/route_item.hpp"
#include "net/context.hpp"
#include "net/outbound_queue.hpp"
#include "protocol/wire_message.hpp"
#include "util/channel.hpp"
#include "util/socket_addr.hpp"
#include "util/time.hpp"

namespace korvane::core {

// The wait before the first announcements after start-up.
inline constexpr std::chrono::milliseconds kAnnounceDelay{500};
// The longest wait of the input route thread for its next item before it looks at the running flag.
inline constexpr std::chrono::milliseconds kInputRouteWait{250};

// ---- background sends ----------------------------------------------------------------------------

void broadcast_in_background(std::shared_ptr<net::NetContext> ctx, protocol::WireMessage message,
                             net::OutboundEnv env = {});
// The broadcast 500 ms later.
void broadcast_after_delay(std::shared_ptr<net::NetContext> ctx, protocol::WireMessage message,
                           net::OutboundEnv env = {});
// A delay of 0 still sends from the task, after the caller has returned.
void send_to_peer_after_delay(std::shared_ptr<net::NetContext> ctx, SocketAddr addr, protocol::WireMessage message,
                              std::chrono::milliseconds delay, net::OutboundEnv env = {});
// ScreenshotRequest to the machine at `addr`, or to the device through the mesh; the peer answers by
// offering the image as clipboard data.
void request_remote_screenshot(std::shared_ptr<net::NetContext> ctx, SocketAddr addr,
                               std::optional<std::string> device_id, std::uint64_t request_id,
                               net::OutboundEnv env = {});

// Connects to `addr` by hand: with the credential's share name and password when one is given, else
// with the current ones. A failure is logged; what follows a connection the session reports.
void manual_connect(std::shared_ptr<net::NetContext> ctx, SocketAddr addr,
                    std::optional<config::PeerCredential> credential);

// ---- the input route thread ----------------------------------------------------------------------

// A pointer move is replaced by the moves queued right behind it for the same target: only the newest
// position matters. The first item that does not match is held back. Never waits.
void coalesce_pointer_moves(input::InputRouteItem& item, Receiver<input::InputRouteItem>& routes,
                            std::deque<input::InputRouteItem>& held_back, bool input_trace);

// One item to its peer: to the target when it names one; realtime input without a target straight to
// every connected peer's queue; anything else broadcast.
asio::awaitable<void> send_route_item(std::shared_ptr<net::NetContext> ctx, input::InputRouteItem item,
                                      net::OutboundEnv env = {});

// The thread body: runs until the running flag is cleared or the channel is closed and drained. It
// must not run on a thread of the runtime, since it blocks until each send has finished there.
void input_route_thread(std::shared_ptr<net::NetContext> ctx, Receiver<input::InputRouteItem> routes,
                        std::shared_ptr<std::atomic<bool>> keep_running, net::OutboundEnv env = {});

// Starts the body on a plain thread of its own, which is not waited for.
void start_input_route_thread(std::shared_ptr<net::NetContext> ctx, Receiver<input::InputRouteItem> routes,
                              std::shared_ptr<std::atomic<bool>> keep_running);

// ---- the clipboard routing task ------------------------------------------------------------------

// The peer an outgoing clipboard message belongs to, with the route-table updates its kind implies;
// none for a message of another kind or without a recorded route. Prunes old routes first.
std::optional<clipboard::ClipRoute> clip_message_route(clipboard::SharedClipRoutes& routes,
                                                       const protocol::WireMessage& message,
                                                       const Clock& clock = system_clock());

// Sends what the clipboard hands over for other machines: to the peer a transfer belongs to, offers
// (and inline text) to every machine. Ends when the running flag is cleared or the channel closes.
asio::awaitable<void> clip_routing_task(std::shared_ptr<net::NetContext> ctx, Receiver<protocol::WireMessage> outgoing,
                                        std::shared_ptr<clipboard::SharedClipRoutes> routes,
                                        std::shared_ptr<std::atomic<bool>> keep_running,
                                        Clock clock = system_clock(), net::OutboundEnv env = {});

// Starts the task on the runtime.
void start_clip_routing_task(std::shared_ptr<net::NetContext> ctx, Receiver<protocol::WireMessage> outgoing,
                             std::shared_ptr<clipboard::SharedClipRoutes> routes,
                             std::shared_ptr<std::atomic<bool>> keep_running);

}  // namespace korvane::core
