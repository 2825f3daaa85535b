#pragma once
// The core's main loop never waits for the network: every send it asks for runs as a task of its own
// on the runtime, and the clipboard routing task carries the clipboard's traffic to the peers (the
// input router's goes through the input route thread, runtime_common/input_route.hpp). The callers
// neither wait for the tasks nor see their results; send failures are logged where they happen.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clipboard/routes.hpp"
#include "config/peer_credential.hpp"
#include "net/context.hpp"
#include "net/outbound_queue.hpp"
#include "protocol/wire_message.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"
#include "util/socket_addr.hpp"
#include "util/time.hpp"

namespace korvane::core {

// The wait before the first announcements after start-up.
inline constexpr std::chrono::milliseconds kAnnounceDelay{500};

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

// ---- the clipboard routing task ------------------------------------------------------------------

// The peer an outgoing clipboard message belongs to, with the route-table updates its kind implies;
// none for a message of another kind or without a recorded route. Prunes old routes first.
std::optional<clipboard::ClipRoute> clip_message_route(clipboard::SharedClipRoutes& routes,
                                                       const protocol::WireMessage& message,
                                                       const Clock& clock = system_clock());

// Sends what the clipboard hands over for other machines: to the peer a transfer belongs to, offers
// (and inline text) to every machine. Ends when `stop` is raised or the channel closes.
asio::awaitable<void> clip_routing_task(std::shared_ptr<net::NetContext> ctx, Receiver<protocol::WireMessage> outgoing,
                                        std::shared_ptr<clipboard::SharedClipRoutes> routes, CancelReceiver stop,
                                        Clock clock = system_clock(), net::OutboundEnv env = {});

// The task as a part of the core, on the context's runtime.
class ClipRoutingTask final : public CorePart {
public:
    ClipRoutingTask(std::shared_ptr<net::NetContext> ctx, Receiver<protocol::WireMessage> outgoing,
                    std::shared_ptr<clipboard::SharedClipRoutes> routes);

    void request_stop() override { task_.request_stop(); }
    bool finished() const override { return task_.finished(); }

private:
    std::shared_ptr<net::NetTaskToken> token_;
    PartTask task_;
};

// The completion of a task that ends only itself when it throws: logged as "[core] {what} failed: {why}".
// `what` must outlive the task (a literal).
std::function<void(std::exception_ptr)> task_failure_log(std::string_view what);

}  // namespace korvane::core
