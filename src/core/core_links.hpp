#pragma once
// The links of the running core (links.hpp), and the one place that names what the core does not do
// yet: the start-up steps whose parts are not built, the input side without its capture thread and
// device enumeration, and the reader that stands in for the incoming coalescer.
#include <functional>
#include <memory>
#include <string_view>

#include "core/links.hpp"
#include "input/capture.hpp"
#include "net/context.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"

namespace korvane::core {

// Logs at debug level each start-up step that does not run yet.
void log_steps_not_started();

// The peers, over the networking context.
class NetPeerLinks final : public PeerLinks {
public:
    explicit NetPeerLinks(std::shared_ptr<net::NetContext> net) : net_(std::move(net)) {}

    void broadcast_in_background(protocol::WireMessage message) override;
    void send_to_peer_after_delay(const SocketAddr& addr, protocol::WireMessage message,
                                  std::chrono::milliseconds delay) override;
    std::vector<net::PeerDisconnected> clear_peer_table() override;
    std::optional<bool> any_peer_connected() override;
    void manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& credential) override;
    bool set_share_identity(const std::string& share_name, const std::optional<std::string>& password) override;
    std::uint16_t listen_port() override;
    void stop_network() override;
    asio::awaitable<bool> wait_network_stopped(std::chrono::milliseconds limit) override;

private:
    std::shared_ptr<net::NetContext> net_;
};

// Screenshots: requests to other machines over the networking context, and the local capture once
// the clipboard, which publishes the picture, has attached it.
class NetScreenshotLinks final : public ScreenshotLinks {
public:
    explicit NetScreenshotLinks(std::shared_ptr<net::NetContext> net) : net_(std::move(net)) {}

    void attach_capture(std::function<void(std::uint64_t request_id)> capture) { capture_ = std::move(capture); }
    void start_screenshot_capture(std::uint64_t request_id) override;
    void request_remote_screenshot(const SocketAddr& addr, const std::optional<std::string>& device_id,
                                   std::uint64_t request_id) override;

private:
    std::shared_ptr<net::NetContext> net_;
    std::function<void(std::uint64_t)> capture_;
};

// The input side over the core's input capture: the router's layout copy, the capture switch, the
// shared kinds of input and the focus that the status file reports. Until the run function attaches
// the capture (it is made after the stored state is loaded) the input side does nothing and knows no
// focus. The capture thread with its hooks and the device enumeration are not built yet: nothing
// reaches the router from this desktop, and no devices are listed.
class CaptureInputLinks final : public InputLinks {
public:
    void attach(std::shared_ptr<input::InputCapture> capture) { capture_ = std::move(capture); }
    const std::shared_ptr<input::InputCapture>& capture() const { return capture_; }

    void publish_layout_to_router(const screen_layout::ScreenLayout& layout) override;
    void set_capturing(bool capturing) override;
    void apply_input_capture_settings(const std::vector<protocol::InputDeviceInfo>& devices) override;
    void start_input_capture() override {}
    void stop_input_capture() override;
    RouterFocus router_focus() override;
    std::vector<protocol::InputDeviceInfo> enumerate_input_devices(const config::WithheldInputDevices&) override {
        return {};
    }

private:
    std::shared_ptr<input::InputCapture> capture_;
};

// Takes the place of the incoming coalescer until it exists: the clipboard messages go to the
// clipboard worker (runtime_common/clipboard_forward.hpp, which the coalescer takes over), every other
// message the peers deliver is read and discarded (logged at debug). Without a reader the incoming
// channel would fill after 256 messages and every peer session would stop reading. Ends when `stop`
// is raised, the channel closes or the clipboard worker's channel is gone.
asio::awaitable<void> discard_incoming(Receiver<net::IncomingMessage> incoming, Sender<net::IncomingMessage> clipboard,
                                       CancelReceiver stop);

class IncomingDiscard final : public CorePart {
public:
    IncomingDiscard(const asio::any_io_executor& executor, Receiver<net::IncomingMessage> incoming,
                    Sender<net::IncomingMessage> clipboard);

    void request_stop() override { task_.request_stop(); }
    bool finished() const override { return task_.finished(); }

private:
    PartTask task_;
};

}  // namespace korvane::core
