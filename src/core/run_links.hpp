#pragma once
// The links of the running core (links.hpp) and the one place that names what the core does not do
// yet: the start-up steps whose subsystems are not built, the channel ends that wait for their tasks,
// the links that do nothing for now, and the events the loop does not handle yet.
#include <memory>
#include <string_view>

#include "core/links.hpp"
#include "input/route_item.hpp"
#include "net/context.hpp"
#include "protocol/wire_message.hpp"
#include "util/channel.hpp"

namespace korvane::core {

// Channel ends created by the start-up, held until the tasks and threads that take them exist.
struct PendingChannelEnds {
    Receiver<net::IncomingMessage> incoming;  // the incoming coalescer's
    Sender<input::InputRouteItem> input_route_tx;  // the input capture's router
    Receiver<input::InputRouteItem> input_route_rx;  // the input route thread's
    Sender<protocol::WireMessage> clipboard_to_peers_tx;  // the clipboard context's and the poll thread's
    Receiver<protocol::WireMessage> clipboard_to_peers_rx;  // the clipboard routing task's
    Sender<net::IncomingMessage> clipboard_from_peers_tx;  // the coalescer's
    Receiver<net::IncomingMessage> clipboard_from_peers_rx;  // the clipboard worker's
    Sender<net::IncomingMessage> inject_tx;  // the coalescer's
    Receiver<net::IncomingMessage> inject_rx;  // the injection worker's
};

// Logs at debug level each start-up step that does not run yet.
void log_steps_not_started();

// An event of a kind that the loop has no handler for yet: logged at debug level and dropped.
void event_not_handled_yet(std::string_view event_name);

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
    void broadcast_share_state(const screen_layout::ScreenLayout& layout) override;
    void broadcast_layout(const screen_layout::ScreenLayout& layout) override;
    void broadcast_input_devices(const std::vector<protocol::InputDeviceInfo>& devices) override;
    void broadcast_input_device_sharing(const std::string& owner_device_id, const std::string& input_device_id,
                                        bool shared, std::uint64_t sharing_version,
                                        std::uint64_t sharing_source_id) override;
    void clear_peer_table() override;
    std::optional<bool> any_peer_connected() override;  // none before attach()
    void manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& credential) override;
    void start_screenshot_capture(std::uint64_t request_id) override;
    void request_remote_screenshot(const SocketAddr& addr, std::uint64_t request_id) override;

private:
    std::shared_ptr<net::NetContext> net_;
};

}  // namespace korvane::core
