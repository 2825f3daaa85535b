#pragma once
// The shared handle of input capture: the switches that the core sets (capturing, which kinds of
// input are shared), the echo expectations that injection arms and the capture paths consume, the
// router behind its mutex and the sending end of the route channel. One per machine, made at start-up
// and shared by the main loop, the capture threads and the injection worker; the router entry points
// below are what the hooks, the cursor poller and the focus guard call for each local event.
//
// Lock order: the move-echo record is taken and released before the router; with the router held
// only the key de-duplication record is taken; after the router is released the move-echo record,
// the last guard anchor and the route sender are taken one at a time. The injected state is never
// held with the router. None of these is held across a wait.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "input/keys.hpp"
#include "input/router.hpp"
#include "protocol/wire_types.hpp"
#include "util/channel.hpp"

namespace korvane::input {

// Expected position of the next self-injected move, or any position.
struct MoveEchoRecord {
    std::optional<Clock::steady_time> deadline;
    double x = 0;
    double y = 0;
    bool any_position = false;
};

// Keys and buttons that injection holds down here, and the machines whose presses they are (device
// id, else address), so that any of them going offline lets go of them.
struct InjectedInputState {
    std::vector<std::uint8_t> buttons;
    std::vector<std::uint32_t> keys;
    std::vector<std::string> holders;
};

// The physical size and scale of the virtual screen at start-up.
struct CaptureScreen {
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint32_t scale_milli = 1000;
};

// The last instant each key's press and each key's release was seen, to drop the copy of an event
// that a second capture path reports.
struct KeyDedupeRecord {
    std::array<std::array<std::optional<Clock::steady_time>, 256>, 2> seen{};
};

inline constexpr std::uint32_t kMaxPendingEchoes = 1024;
inline constexpr std::chrono::milliseconds kEchoLifetime{80};
inline constexpr std::chrono::nanoseconds kKeyDuplicateWindow{18'000'000};

class InputCapture {
public:
    InputCapture(RouterEnv env, screen_layout::ScreenLayout layout, Sender<InputRouteItem> route_tx,
                 CaptureScreen screen);
    InputCapture(const InputCapture&) = delete;
    InputCapture& operator=(const InputCapture&) = delete;

    const RouterEnv env;
    const CaptureScreen screen;

    std::atomic<bool> capturing{false};
    std::atomic<bool> running{false};
    std::atomic<bool> share_mouse{true};
    std::atomic<bool> share_keyboard{true};

    std::atomic<std::uint32_t> move_echo_count{0};
    std::mutex move_echo_mu;
    MoveEchoRecord move_echo;

    std::atomic<std::uint32_t> key_echo_count{0};
    std::mutex key_echo_mu;
    std::optional<Clock::steady_time> key_echo_deadline;

    std::mutex injected_mu;
    InjectedInputState injected;

    std::mutex router_mu;
    InputRouter router;

    std::mutex route_tx_mu;
    std::optional<Sender<InputRouteItem>> route_tx;

    std::mutex key_dedupe_mu;
    KeyDedupeRecord key_dedupe;

    // Where the desktop's focus guard attaches itself, when the capture has a link for it.
    FocusGuardLink* guard_link = nullptr;

    std::mutex guard_anchor_mu;
    std::optional<std::pair<std::int32_t, std::int32_t>> last_guard_anchor;
};

// What the hooks, the raw input path and the cursor poller hold of the capture.
using HookState = std::shared_ptr<InputCapture>;

// ---- echo expectations ----

// Never below 0.
bool decrement_if_positive(std::atomic<std::uint32_t>& counter);
// One more pending self-injected move (at most 1024), expected at (x, y) or anywhere, for 80 ms.
void expect_cursor_echo(InputCapture& c, double x, double y, bool any_position);
// One more pending self-injected key (at most 1024), for 80 ms.
void expect_key_echo(InputCapture& c);
// Takes one pending key echo; false when none is pending or they expired.
bool consume_self_echo(InputCapture& c);
// The same key event within 18 ms of the last one of its kind and code (a second capture path).
bool is_duplicate_key(InputCapture& c, bool release, Key key);

// ---- routing ----

// Decides for one local event: true lets it through to the local desktop, false swallows it. The raw
// delta is the accelerated relative motion of a raw-input move.
bool input_router_handle_event(InputCapture& c, const CapturedEvent& event, std::optional<PointF> raw_delta);
bool route_captured_event(InputCapture& c, const CapturedEvent& event);
// The event's outcome without finishing it (under the router mutex); for tests and benchmarks.
RouteOutcome compute_route(InputCapture& c, const CapturedEvent& event, std::optional<PointF> raw_delta);
// Warp, echo bookkeeping, guard anchor, then the items onto the route channel.
bool finish_route(InputCapture& c, RouteOutcome outcome);
// The items onto the route channel; a closed channel drops the sender with one error line.
void send_route_items(InputCapture& c, std::vector<InputRouteItem> items);

// ---- control from the core ----

bool any_shared_device(const std::vector<protocol::InputDeviceInfo>& devices, protocol::InputDeviceKind kind);
// The device list decides which kinds of input are shared; a kind that stops being shared first
// releases what it holds on peers.
void apply_input_capture_settings(InputCapture& c, const std::vector<protocol::InputDeviceInfo>& devices);
// Capture off: the held input is released on the peers and the route returns to this machine.
void stop_input_capture(InputCapture& c);
void route_to_local_locked(InputCapture& c);
// Replaces the router's layout copy (see replace_router_layout).
void publish_layout_to_router(InputCapture& c, const screen_layout::ScreenLayout& layout);
// The two device ids of the status file: the active device, else the device of the route's screen;
// the focus source, else this machine's device.
std::pair<std::optional<std::string>, std::optional<std::string>> router_focus(InputCapture& c);

}  // namespace korvane::input
