#pragma once
// This machine's 1920 x 1080 screen at the origin and one peer's beside it, both online and enabled:
// the layout the input benchmarks route over.
#include "screen_layout/model.hpp"
#include "util/socket_addr.hpp"

namespace korvane::bench {

inline screen_layout::ScreenNode online_screen(screen_layout::ScreenNodeId id, std::string device, std::int32_t x) {
    screen_layout::ScreenNode n;
    n.id = std::move(id);
    n.device_id = std::move(device);
    n.online = n.enabled = true;
    n.x = x;
    n.w = 1920;
    n.h = 1080;
    return n;
}

// The peer "dev-2" (192.168.1.2) at `peer_x`.
inline screen_layout::ScreenLayout two_screens(std::int32_t peer_x) {
    screen_layout::ScreenLayout layout;
    layout.screens = {online_screen(screen_layout::Local{}, "dev-local", 0),
                      online_screen(screen_layout::peer_id(SocketAddr::v4({192, 168, 1, 2}, 19877)), "dev-2", peer_x)};
    return layout;
}

}  // namespace korvane::bench
