#pragma once
// What the networking code tells the core's main loop. Sessions and the listener post these on one
// unbounded channel and never touch the core's state themselves.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "protocol/wire_types.hpp"
#include "util/socket_addr.hpp"

namespace korvane::net {

struct Listening {
    std::uint16_t port = 0;
};
struct PeerAuthenticated {
    SocketAddr addr;
    std::string device_id;
    std::string machine_name;
    std::string group_id;
    bool local_layout_authoritative = false;
};
struct PeerDisconnected {
    std::string device_id;
    SocketAddr addr;
};
struct PeerScreenInfo {
    SocketAddr addr;
    std::string device_id;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t scale_milli = 0;
};
struct PeerScreenLayout {
    SocketAddr addr;
    std::string device_id;
    std::uint64_t layout_version = 0;
    std::uint64_t layout_source_id = 0;
    std::vector<protocol::LayoutScreen> screens;
    std::vector<protocol::LayoutScreen> deleted;
    std::vector<protocol::LayoutScreen> recent;
};
struct PeerScreenShareState {
    SocketAddr addr;
    std::string device_id;
    bool online = false;
    bool enabled = false;
    std::uint64_t enabled_version = 0;
    std::uint64_t enabled_source_id = 0;
};
struct PeerInputDevices {
    SocketAddr addr;
    std::string device_id;
    std::vector<protocol::InputDeviceInfo> devices;
};
struct PeerInputDevicesRequest {
    SocketAddr addr;
    std::string device_id;
};
struct PeerInputDeviceSharing {
    SocketAddr addr;
    std::string device_id;
    std::string owner_device_id;
    std::string input_device_id;
    bool shared = false;
    std::uint64_t sharing_version = 0;
    std::uint64_t sharing_source_id = 0;
};
struct PeerScreenshotRequest {
    SocketAddr addr;
    std::string device_id;
    std::uint64_t request_id = 0;
};
struct PeerAuthRejected {
    std::string device_id;
    std::string machine_name;
    std::string group_id;
    SocketAddr addr;
};
struct ListenFailed {
    std::string summary;
    std::string detail;
};

using NetEvent = std::variant<Listening, PeerAuthenticated, PeerDisconnected, PeerScreenInfo, PeerScreenLayout,
                              PeerScreenShareState, PeerInputDevices, PeerInputDevicesRequest, PeerInputDeviceSharing,
                              PeerScreenshotRequest, PeerAuthRejected, ListenFailed>;

}  // namespace korvane::net
