#pragma once
// Keeping the screen layout in step with the peers: the messages that describe this machine's layout,
// sharing state and devices, and the merge of what peers send back. Which side wins is decided by
// version-and-source stamps; a received layout is translated from the sender's plane into this one
// through an anchor (the sender's view of this machine). All of it runs on the main loop's task.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/input_devices.hpp"
#include "core/core_state.hpp"
#include "net/net_event.hpp"
#include "protocol/wire_message.hpp"
#include "screen_layout/model.hpp"

namespace korvane::core {

// A change stamped (version, source) wins over the stamp held: when both sources are known and
// differ, always; otherwise only with a greater version. A source of 0 stands for no source.
constexpr bool stamp_wins(std::uint64_t version, std::uint64_t source, std::uint64_t held_version,
                          std::uint64_t held_source) {
    if (source != 0 && held_source != 0 && source != held_source) return true;
    return version > held_version;
}

// "ip:port", the name a machine without a label of its own is shown by.
std::string address_label(const SocketAddr& addr);

// ---- outgoing ------------------------------------------------------------------------------------

std::vector<protocol::LayoutScreen> layout_screen_list(const std::vector<screen_layout::ScreenNode>& nodes);
protocol::ScreenLayout layout_message(const screen_layout::ScreenLayout& layout);
// The Local node's sharing state; all false and 0 without one.
protocol::ScreenShareState share_state_message(const screen_layout::ScreenLayout& layout);
protocol::InputDevices input_devices_message(const std::vector<protocol::InputDeviceInfo>& devices);
// The capture's screen at (0, 0).
protocol::ScreenInfo screen_info_message(const CaptureScreen& screen);

// ---- incoming ------------------------------------------------------------------------------------

// A received entry as a node of this layout (no geometry stamp, size and scale made valid); none
// when it describes this machine.
std::optional<screen_layout::ScreenNode> layout_screen_to_node(const SocketAddr& sender,
                                                               const std::string& sender_device_id,
                                                               const std::string& local_device_id,
                                                               const protocol::LayoutScreen& entry);

// origin + value - self, clamped to 32 bits with a warning when it does not fit.
std::int32_t translate_remote_coordinate(std::int32_t local_origin, std::int32_t remote_value,
                                         std::int32_t remote_self, std::string_view axis);

// Puts the node first in `deleted`, replacing entries with its key.
void add_deleted_screen(screen_layout::ScreenLayout& layout, screen_layout::ScreenNode node);

// Merges a peer's layout when its stamp passes the gate. A merged layout is not broadcast again: the
// mesh relays the received message itself.
void apply_remote_layout(CoreState& state, const net::PeerScreenLayout& event);

// Merges a peer's sharing state into its nodes; broadcasts the layout when that changed it.
void apply_remote_share_state(CoreState& state, const net::PeerScreenShareState& event);

// `sharing_enabled` and the capture follow the Local node's `enabled`; without a Local node sharing
// ends.
void follow_local_enabled(CoreState& state);

// ---- the steps that end many handlers ------------------------------------------------------------

// The changed layout reaches the input router, the shared copy, the stored file (a failed save is
// dropped: the next one writes the whole record) and the known-peer list.
void layout_refresh(CoreState& state);
void broadcast_layout(CoreState& state);
void broadcast_share_state(CoreState& state);
void broadcast_input_devices(CoreState& state);

// Shares (`shared`) or withholds one device in the preferences; whether that changed them.
bool set_input_device_preference(config::WithheldInputDevices& withheld, const std::string& id, bool shared);

// The local device list enumerated again from the preferences, applied to the capture and announced.
void reenumerate_and_announce(CoreState& state);

}  // namespace korvane::core
