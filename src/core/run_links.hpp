#pragma once
// The links of the running core (links.hpp) and the one place that names what the core does not do
// yet: the start-up steps whose subsystems are not built, the channel ends that wait for their tasks,
// and the links that do nothing for now.
#include <memory>
#include <string_view>

#include "core/links.hpp"
#include "input/route_item.hpp"
#include "net/context.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"

namespace korvane::core {

// Channel ends created by the start-up, held until the tasks and threads that take them exist.
struct PendingChannelEnds {
    Receiver<net::IncomingMessage> incoming;  // the incoming coalescer's
    Sender<input::InputRouteItem> input_route_tx;  // the input capture's router
    Sender<protocol::WireMessage> clipboard_to_peers_tx;  // the clipboard context's and the poll thread's
    Sender<net::IncomingMessage> clipboard_from_peers_tx;  // the coalescer's
    Receiver<net::IncomingMessage> clipboard_from_peers_rx;  // the clipboard worker's
    Sender<net::IncomingMessage> inject_tx;  // the coalescer's
    Receiver<net::IncomingMessage> inject_rx;  // the injection worker's
};

// Logs at debug level each start-up step that does not run yet.
void log_steps_not_started();

// Takes the place of the incoming coalescer until it exists: every message the peers deliver is
// read and discarded (logged at debug). Without a reader the incoming channel would fill after 256
// messages and every peer session would stop reading. Ends at the shutdown or when the channel
// closes (the runtime cannot stop while it waits).
asio::awaitable<void> discard_incoming(Receiver<net::IncomingMessage> incoming, CancelReceiver shutdown);

class RunLinks final : public CoreLinks {
public:
    // The networking context is built after the first links are needed (the device list at start-up).
    void attach(std::shared_ptr<net::NetContext> net) { net_ = std::move(net); }

    void publish_layout_to_router(const screen_layout::ScreenLayout& layout) override;
    void set_capturing(bool capturing) override;
    void apply_input_capture_settings(const std::vector<protocol::InputDeviceInfo>& devices) override;
    void start_input_capture() override;
    void stop_input_capture() override;
    RouterFocus router_focus() override;
    std::vector<protocol::InputDeviceInfo> enumerate_input_devices(const config::WithheldInputDevices& withheld) override;
    void broadcast_in_background(protocol::WireMessage message) override;
    void send_to_peer_after_delay(const SocketAddr& addr, protocol::WireMessage message,
                                  std::chrono::milliseconds delay) override;
    std::vector<net::PeerDisconnected> clear_peer_table() override;
    std::optional<bool> any_peer_connected() override;  // none before attach()
    void manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& credential) override;
    void start_screenshot_capture(std::uint64_t request_id) override;
    void request_remote_screenshot(const SocketAddr& addr, const std::optional<std::string>& device_id,
                                   std::uint64_t request_id) override;

private:
    std::shared_ptr<net::NetContext> net_;
};

}  // namespace korvane::core
