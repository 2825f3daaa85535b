#pragma once
// What the main loop and its handlers ask of the parts of the core that live outside the loop: the
// input capture and its router, peer broadcasts and sends, connecting, screenshots and the device
// enumeration. The loop only decides what to ask and when; the implementation carries it out on its own
// threads and tasks. Tests put a recorder here; the program uses the links of core_links.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/input_devices.hpp"
#include "protocol/wire_types.hpp"
#include "config/peer_credential.hpp"
#include "screen_layout/model.hpp"
#include "util/socket_addr.hpp"

namespace korvane::core {

// The two device ids of the status file that the input router knows.
struct RouterFocus {
    std::optional<std::string> active_device_id;
    std::optional<std::string> focus_source_device_id;
};

class CoreLinks {
public:
    virtual ~CoreLinks() = default;

    // Input side: the router's copy of the layout, the capture switch and the route back to this screen.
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

    // Messages to every peer, sent in the background (the loop never waits for the network).
    virtual void broadcast_share_state(const screen_layout::ScreenLayout& layout) = 0;
    virtual void broadcast_layout(const screen_layout::ScreenLayout& layout) = 0;
    virtual void broadcast_input_devices(const std::vector<protocol::InputDeviceInfo>& devices) = 0;
    virtual void broadcast_input_device_sharing(const std::string& owner_device_id,
                                                const std::string& input_device_id, bool shared,
                                                std::uint64_t sharing_version,
                                                std::uint64_t sharing_source_id) = 0;

    // Drops every peer connection (after the share changed), in the background.
    virtual void clear_peer_table() = 0;
    // Whether some peer is connected; none when the peer table is busy right now (never waits).
    virtual std::optional<bool> any_peer_connected() = 0;

    virtual void manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& credential) = 0;
    virtual void start_screenshot_capture(std::uint64_t request_id) = 0;
    virtual void request_remote_screenshot(const SocketAddr& addr, std::uint64_t request_id) = 0;
};

}  // namespace korvane::core
