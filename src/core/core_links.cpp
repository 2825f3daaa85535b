#include "core/core_links.hpp"

#include <algorithm>

#include "core/core_state.hpp"
#include "core/routing_tasks.hpp"
#include "logging.hpp"
#include "net/session.hpp"
#include "protocol/wire_texts.hpp"
#include "win/input_devices/input_devices.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::core {

void NetPeerLinks::broadcast_in_background(protocol::WireMessage message) {
    core::broadcast_in_background(net_, std::move(message));
}

void NetPeerLinks::send_to_peer_after_delay(const SocketAddr& addr, protocol::WireMessage message,
                                            std::chrono::milliseconds delay) {
    core::send_to_peer_after_delay(net_, addr, std::move(message), delay);
}

std::vector<net::PeerDisconnected> NetPeerLinks::clear_peer_table() { return net::clear_peer_table(*net_->peers); }

std::optional<bool> NetPeerLinks::any_peer_connected() {
    std::unique_lock lock(net_->peers->mu, std::try_to_lock);
    if (!lock) return std::nullopt;
    return !net_->peers->entries.empty();
}

void NetPeerLinks::manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& credential) {
    core::manual_connect(net_, addr, credential);
}

bool NetPeerLinks::set_share_identity(const std::string& share_name, const std::optional<std::string>& password) {
    return net_->identity->set(net::make_share_identity(share_name, password));
}

std::uint16_t NetPeerLinks::listen_port() { return net_->bound_listen_port.load(); }

void NetPeerLinks::stop_network() {
    raise_cancel_signal(net_->shutdown);
    net_->bound_listen_port.store(0);
}

asio::awaitable<bool> NetPeerLinks::wait_network_stopped(std::chrono::milliseconds limit) {
    co_return co_await net::wait_network_stopped(*net_, limit);
}

void NetScreenshotLinks::start_screenshot_capture(std::uint64_t request_id) {
    if (capture_) capture_(request_id);
}

void NetScreenshotLinks::request_remote_screenshot(const SocketAddr& addr, const std::optional<std::string>& device_id,
                                                   std::uint64_t request_id) {
    core::request_remote_screenshot(net_, addr, device_id, request_id);
}

void CaptureInputLinks::publish_layout_to_router(const screen_layout::ScreenLayout& layout) {
    if (!capture_) return;
    input::publish_layout_to_router(*capture_, layout);
    release_departed_driver(layout);
}

void CaptureInputLinks::release_departed_driver(const screen_layout::ScreenLayout& layout) {
    std::optional<std::string> source;
    {
        std::lock_guard lock(capture_->router_mu);
        source = capture_->router.focus_source_device_id;
    }
    const auto* local = screen_layout::local_node(layout);
    const bool here = source && local && local->device_id == *source;
    const bool online =
        source && std::any_of(layout.screens.begin(), layout.screens.end(), [&](const screen_layout::ScreenNode& n) {
            return !screen_layout::is_local(n.id) && n.device_id == *source && n.online;
        });
    // Any machine that went offline since the last publication lets go of what it pressed here,
    // whether or not it was the focus source (another machine's focus may have sent it here).
    // Each is named as the injection side names the machines whose presses it holds: by device id,
    // else by address.
    std::set<std::string> now_online;
    for (const auto& n : layout.screens) {
        if (screen_layout::is_local(n.id) || !n.online) continue;
        if (n.device_id) now_online.insert(*n.device_id);
        else if (const auto* addr = screen_layout::peer_addr(n.id)) now_online.insert(addr->to_string());
    }
    std::vector<std::string> gone;
    for (const auto& m : online_peers_)
        if (!now_online.contains(m) && m != source) gone.push_back(m);
    online_peers_ = std::move(now_online);
    if (inject_)
        for (auto& m : gone) (void)inject_->try_send(input::ReleaseInjected{"peer_offline", std::move(m)});

    if (!source || here || online) {
        departed_.reset();
        return;
    }
    if (departed_ == source) return;
    departed_ = source;
    if (inject_) (void)inject_->try_send(input::ReleaseInjected{"peer_offline"});
}

void CaptureInputLinks::set_capturing(bool capturing) {
    if (capture_) capture_->capturing = capturing;
}

void CaptureInputLinks::apply_input_capture_settings(const std::vector<protocol::InputDeviceInfo>& devices) {
    if (capture_) input::apply_input_capture_settings(*capture_, devices);
}

void CaptureInputLinks::stop_input_capture() {
    if (capture_) input::stop_input_capture(*capture_);
}

std::vector<protocol::InputDeviceInfo> CaptureInputLinks::enumerate_input_devices(
    const config::WithheldInputDevices& withheld) {
    if (!devices_) return {};
    return input_devices::enumerate_input_devices(*devices_, withheld);
}

RouterFocus CaptureInputLinks::router_focus() {
    if (!capture_) return {};
    auto [active, source] = input::router_focus(*capture_);
    return {std::move(active), std::move(source)};
}

}  // namespace korvane::core
