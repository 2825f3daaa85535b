#pragma once
// The links of the running core (links.hpp), and the one place that names what the core does not do
// yet: the start-up steps whose parts are not built, and the input side without its capture thread.
#include <functional>
#include <set>
#include <memory>
#include <string_view>

#include "core/links.hpp"
#include "input/capture.hpp"
#include "win/input/capture_thread.hpp"
#include "input/inject_item.hpp"
#include "net/context.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"
#include "win/input_device_system.hpp"

namespace korvane::core {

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
// focus.
class CaptureInputLinks final : public InputLinks {
public:
    CaptureInputLinks() = default;
    // Devices are listed from `devices`, which must outlive the links; without it none are.
    explicit CaptureInputLinks(win::InputDeviceSystem* devices) : devices_(devices) {}

    void attach(std::shared_ptr<input::InputCapture> capture) { capture_ = std::move(capture); }
    // The capture thread that start_input_capture starts; a part of the core, which outlives this
    // use of it (the core stops its parts only after the main loop has returned).
    void attach_capture_thread(input::WindowsInputCapture* thread) { capture_thread_ = thread; }
    // The injection worker's channel: a machine that drove this one and went offline has whatever it
    // held down here released, after everything it sent before.
    void attach_injection(Sender<input::InjectItem> inject) { inject_ = std::move(inject); }
    const std::shared_ptr<input::InputCapture>& capture() const { return capture_; }

    void publish_layout_to_router(const screen_layout::ScreenLayout& layout) override;
    void set_capturing(bool capturing) override;
    void apply_input_capture_settings(const std::vector<protocol::InputDeviceInfo>& devices) override;
    void start_input_capture() override {
        if (capture_thread_) capture_thread_->start();
    }
    void stop_input_capture() override;
    RouterFocus router_focus() override;
    std::vector<protocol::InputDeviceInfo> enumerate_input_devices(const config::WithheldInputDevices& withheld) override;

private:
    // Once per departure: the focus source is offline in the published layout.
    void release_departed_driver(const screen_layout::ScreenLayout& layout);

    win::InputDeviceSystem* devices_ = nullptr;
    std::optional<Sender<input::InjectItem>> inject_;
    std::optional<std::string> departed_;  // the source already released for
    std::set<std::string> online_peers_;   // device ids and addresses online at the last publication
    std::shared_ptr<input::InputCapture> capture_;
    input::WindowsInputCapture* capture_thread_ = nullptr;
};

}  // namespace korvane::core
