#pragma once
// Small builders for layout tests.
#include <cstdint>
#include <optional>
#include <string>

#include "screen_layout/model.hpp"

namespace korvane::test {

inline SocketAddr addr4(std::uint8_t last, std::uint16_t port = 19877) {
    return SocketAddr::v4({192, 168, 1, last}, port);
}

struct NodeSpec {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t w = 1920;
    std::uint32_t h = 1080;
    bool online = true;
    bool enabled = true;
    std::optional<std::string> device_id = std::nullopt;
    std::uint32_t scale_milli = 1000;
};

inline screen_layout::ScreenNode make_node(screen_layout::ScreenNodeId id, const NodeSpec& s) {
    screen_layout::ScreenNode n;
    n.id = id;
    n.device_id = s.device_id;
    n.label = screen_layout::is_local(id) ? "This device" : screen_layout::peer_addr(id)->to_string();
    n.online = s.online;
    n.enabled = s.enabled;
    n.enabled_version = 1;
    n.geometry_version = 1;
    n.x = s.x;
    n.y = s.y;
    n.w = s.w;
    n.h = s.h;
    n.scale_milli = s.scale_milli;
    return n;
}

inline screen_layout::ScreenNode local_node_at(const NodeSpec& s) { return make_node(screen_layout::Local{}, s); }
inline screen_layout::ScreenNode peer_node(std::uint8_t last, const NodeSpec& s) {
    return make_node(screen_layout::peer_id(addr4(last)), s);
}

}  // namespace korvane::test
