#pragma once
// The input router's state and the operations on it: where the route points, which keys and buttons
// went where, where the local and the remote pointer are, and the switches between machines at screen
// edges. Every function here runs with the router mutex of its InputCapture held (capture.hpp); none
// waits or touches the network: what must reach a peer comes back as route items, sent by the caller
// after the mutex is released.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/desktop_links.hpp"
#include "input/edge_geometry.hpp"
#include "input/route_item.hpp"
#include "screen_layout/model.hpp"
#include "util/time.hpp"

namespace korvane::input {

inline constexpr std::string_view kLogTarget = "korvane::input";

struct PointF {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

// Keys or buttons pressed and not yet released, each with the screen its press went to, in press
// order; one entry per code.
template <class Code>
class HeldMap {
public:
    using Entry = std::pair<Code, screen_layout::ScreenNodeId>;
    const screen_layout::ScreenNodeId* find(Code code) const {
        for (const auto& e : entries_)
            if (e.first == code) return &e.second;
        return nullptr;
    }
    void set(Code code, screen_layout::ScreenNodeId screen) {
        for (auto& e : entries_)
            if (e.first == code) {
                e.second = std::move(screen);
                return;
            }
        entries_.emplace_back(code, std::move(screen));
    }
    std::optional<screen_layout::ScreenNodeId> take(Code code) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == code) {
                auto s = std::move(it->second);
                entries_.erase(it);
                return s;
            }
        return std::nullopt;
    }
    std::vector<Entry> take_all() { return std::exchange(entries_, {}); }
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

// What the router reaches besides its own state: time, the local pointer and the focus guard, and
// whether per-event traces are written.
struct RouterEnv {
    Clock clock = system_clock();
    LocalPointer* pointer = nullptr;
    FocusGuard* guard = nullptr;
    bool trace = false;
};

// Rate limit of the blocked-switch and no-target log lines.
struct BlockLogGate {
    screen_layout::ScreenNodeId screen;
    ScreenEdge edge = ScreenEdge::None;
    std::optional<Clock::steady_time> at;
};

struct InputRouter {
    InputRouter(RouterEnv env, screen_layout::ScreenLayout layout) : layout(std::move(layout)), env(env) {}

    // Program pixels; also the anchor or entry point after every warp.
    std::optional<PointF> last_local_position;
    // World coordinates of the remote pointer while the route is remote.
    std::optional<PointF> remote_world;
    // Where the local pointer is parked while the route is remote, in program pixels.
    std::optional<PointF> anchor;
    screen_layout::ScreenLayout layout;
    std::optional<std::string> active_device_id;
    std::optional<std::string> focus_source_device_id;
    PointF switch_point;
    std::optional<Clock::steady_time> switch_grace_deadline;
    BlockLogGate block_log_gate;
    screen_layout::ScreenNodeId route_target = screen_layout::Local{};
    HeldMap<std::uint32_t> held_keys;
    HeldMap<std::uint8_t> held_buttons;
    // The local cursor is hidden and the focus guard holds the keyboard focus.
    bool remote_active = false;
    RouterEnv env;
};

// One router call's output: items for the route channel, in order; where to warp the local pointer;
// whether the event passes to the local desktop.
struct RouteOutcome {
    std::vector<InputRouteItem> items;
    std::optional<PointF> warp;
    bool pass_local = true;
};

// ---- layout lookups ----

PointF screen_center(const screen_layout::ScreenLayout& layout);
std::optional<std::string> node_device_id(const screen_layout::ScreenLayout& layout, const screen_layout::ScreenNodeId& id);
std::optional<std::string> local_device_id(const screen_layout::ScreenLayout& layout);
// The node with the id when it is a peer in the layout and online.
const screen_layout::ScreenNode* online_peer(const screen_layout::ScreenLayout& layout,
                                             const screen_layout::ScreenNodeId& id);

// ---- route state ----

void set_remote_active(InputRouter& r, bool on);
void set_route_target(InputRouter& r, const screen_layout::ScreenNodeId& target, bool remote);
void set_local_route(InputRouter& r, std::optional<std::string> source);
void route_to_local(InputRouter& r);
screen_layout::ScreenNodeId effective_route_target(const InputRouter& r);

// The releases of every held button, then every held key, for the screens that are online peers;
// both maps end empty.
std::vector<InputRouteItem> route_state_reset(InputRouter& r, std::string_view reason);
// The same for one kind of input only, when the router stops routing that kind.
std::vector<InputRouteItem> release_held_keys(InputRouter& r, std::string_view reason);
std::vector<InputRouteItem> release_held_buttons(InputRouter& r, std::string_view reason);

std::optional<InputRouteItem> focus_broadcast(const InputRouter& r, const screen_layout::ScreenNodeId& screen, double x,
                                              double y);
std::optional<InputRouteItem> announce_local_focus(InputRouter& r, double x, double y);

// A focus change a peer announced (or the layout publication re-applying one): false when the device
// has no enabled screen here.
bool apply_focus(InputRouter& r, const std::string& device_id, const std::optional<std::string>& source_device_id,
                 std::int32_t x, std::int32_t y);

// The desktop changed under capture: the held input is released on the peers, forgotten here, and
// the route returns to this machine.
std::vector<InputRouteItem> reset_local_clean_state(InputRouter& r, std::string_view reason);

// A new layout for the router: the tracked positions follow a resized local screen, and without an
// online local screen the focus is re-applied or the route returns home.
void replace_router_layout(InputRouter& r, screen_layout::ScreenLayout layout);

// ---- edge switching ----

bool switch_log_gate(InputRouter& r, const screen_layout::ScreenNodeId& screen, ScreenEdge edge);
// Local pointer motion at (x, y), (dx, dy) from the previous position: may switch to a peer.
RouteOutcome local_edge_test(InputRouter& r, double x, double y, double dx, double dy);
// Motion of the remote pointer by a local delta while the route points at `target`.
RouteOutcome remote_screen_switch(InputRouter& r, const screen_layout::ScreenNodeId& target, double dx, double dy);

}  // namespace korvane::input
