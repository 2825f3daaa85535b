#pragma once
// What the main loop and its handlers ask of the parts of the core that live outside the loop, one
// interface per concern: the input side (capture, router, device enumeration), the peers (sends,
// connects, the share identity, the listener's port, the network's stop) and screenshots. The loop
// only decides what to ask and when, and reaches the network through these alone; the
// implementations carry it out on their own threads and tasks. Tests put recorders here; the
// program uses the links of core_links.hpp.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/input_devices.hpp"
#include "config/peer_credential.hpp"
#include "net/net_event.hpp"
#include "protocol/wire_message.hpp"
#include "screen_layout/model.hpp"
#include "util/asio.hpp"
#include "util/socket_addr.hpp"

namespace korvane::core {

// The two device ids of the status file that the input router knows.
struct RouterFocus {
    std::optional<std::string> active_device_id;
    std::optional<std::string> focus_source_device_id;
};

class InputLinks {
public:
    virtual ~InputLinks() = default;

    // The router's copy of the layout, the capture switch and the route back to this screen.
    virtual void publish_layout_to_router(const screen_layout::ScreenLayout& layout) = 0;
    virtual void set_capturing(bool capturing) = 0;
    virtual void apply_input_capture_settings(const std::vector<protocol::InputDeviceInfo>& devices) = 0;
    virtual void start_input_capture() = 0;
    // Capture off and input routed back to the local screen.
    virtual void stop_input_capture() = 0;
    virtual RouterFocus router_focus() = 0;

    // This machine's keyboards and mice, marked shared unless withheld.
    virtual std::vector<protocol::InputDeviceInfo> enumerate_input_devices(
        const config::WithheldInputDevices& withheld) = 0;
};

class PeerLinks {
public:
    virtual ~PeerLinks() = default;

    // Peer messages, sent by tasks of their own (the loop never waits for the network): one to every
    // machine, and one to the peer under an address once the delay has passed. A delay of 0 still
    // sends from the task, after the caller has returned.
    virtual void broadcast_in_background(protocol::WireMessage message) = 0;
    virtual void send_to_peer_after_delay(const SocketAddr& addr, protocol::WireMessage message,
                                          std::chrono::milliseconds delay) = 0;

    // Drops every peer connection (after the share changed); the peers that were connected.
    virtual std::vector<net::PeerDisconnected> clear_peer_table() = 0;
    // Whether some peer is connected; none when the peer table is busy right now (never waits).
    virtual std::optional<bool> any_peer_connected() = 0;

    virtual void manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& credential) = 0;

    // Replaces the share name and password that connections use; true when either differs from
    // before, which also ends every session made under the old ones.
    virtual bool set_share_identity(const std::string& share_name, const std::optional<std::string>& password) = 0;
    // The listener's bound port; 0 until it is bound and after the network's stop.
    virtual std::uint16_t listen_port() = 0;
    // Raises the shutdown signal (the listener, the sessions and their writers end) and resets the
    // listening port to 0.
    virtual void stop_network() = 0;
    // After stop_network: waits until every networking task has ended, at most `limit`; false when
    // some still ran then.
    virtual asio::awaitable<bool> wait_network_stopped(std::chrono::milliseconds limit) = 0;
};

class ScreenshotLinks {
public:
    virtual ~ScreenshotLinks() = default;

    virtual void start_screenshot_capture(std::uint64_t request_id) = 0;
    // To the machine at `addr`, or to the device through the mesh.
    virtual void request_remote_screenshot(const SocketAddr& addr, const std::optional<std::string>& device_id,
                                           std::uint64_t request_id) = 0;
};

// The three, as the run state holds them; each must outlive the state.
struct CoreLinks {
    InputLinks* input = nullptr;
    PeerLinks* peers = nullptr;
    ScreenshotLinks* screenshots = nullptr;
};

}  // namespace korvane::core
