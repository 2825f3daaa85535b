#pragma once
// The run state: built by the run function, then owned by the main loop, whose task alone reads and
// changes it (so none of it has a lock of its own). What other threads share is held by reference
// counting and guarded by its own lock: the layout copy, the known peers, the clipboard routes and the
// running flag. The network and the other parts are reached only through the links.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/routes.hpp"
#include "config/app_config.hpp"
#include "config/input_devices.hpp"
#include "core/links.hpp"
#include "discovery/known_peers.hpp"
#include "net/net_event.hpp"
#include "screen_layout/model.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"
#include "util/time.hpp"

namespace korvane::core {

inline constexpr std::string_view kLogTarget = "korvane::core";

// The layout copy that threads outside the loop read.
struct SharedLayout {
    std::mutex mu;
    screen_layout::ScreenLayout layout;
};

// The last sharing change of one input device.
struct SharingVersion {
    std::uint64_t sharing_version = 0;
    std::uint64_t sharing_source_id = 0;
    friend bool operator==(const SharingVersion&, const SharingVersion&) = default;
};

// A peer machine's keyboards and mice as it last reported them.
struct RemoteInputMachine {
    std::string device_id;
    std::string label;
    std::vector<protocol::InputDeviceInfo> devices;
    bool online = false;
};

// The virtual screen as the input capture measured it at start-up: what ScreenInfo tells peers.
struct CaptureScreen {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t scale_milli = 1000;
};

// The loop's periodic steps, each remembering when it last ran.
struct LoopTimers {
    Clock::steady_time device{};
    Clock::steady_time peer{};
    Clock::steady_time status{};
};

inline constexpr std::size_t kMaxRecentErrors = 10;

struct CoreState {
    Clock clock;
    CoreLinks links;

    config::AppConfig config;
    std::string share_name;               // trimmed
    std::optional<std::string> password;  // as stored; none when empty
    std::string local_device_id;
    std::string device_name;
    CaptureScreen capture_screen;

    screen_layout::ScreenLayout layout;
    std::shared_ptr<SharedLayout> shared_layout = std::make_shared<SharedLayout>();
    config::WithheldInputDevices input_preferences;
    std::vector<protocol::InputDeviceInfo> local_devices;
    std::shared_ptr<discovery::KnownPeerList> known_peers = std::make_shared<discovery::KnownPeerList>();

    std::shared_ptr<std::atomic<bool>> keep_running = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<clipboard::SharedClipRoutes> clip_routes = std::make_shared<clipboard::SharedClipRoutes>();
    Receiver<net::NetEvent> events;

    bool sharing_enabled = false;
    std::optional<std::string> gui_session_id;
    std::optional<Clock::steady_time> last_gui_heartbeat;
    std::deque<std::string> recent_errors;  // oldest first
    std::map<std::string, bool> layout_authority;
    std::map<std::string, SharingVersion> sharing_versions;
    std::map<std::string, RemoteInputMachine> remote_input_devices;

    std::uint64_t status_seq = 0;
    LoopTimers timers;

    // The long-lived parts that the run function started, in the order of their start; the shutdown
    // stops them in the reverse order.
    std::vector<std::unique_ptr<CorePart>> parts;
};

// Appends the text unless the newest entry is the same text, then keeps the newest kMaxRecentErrors.
void push_recent_error(CoreState& state, std::string text);

// The layout's new state reaches the input router and the shared copy (in that order, never both
// locks at once).
void publish_layout_to_input(CoreState& state);

}  // namespace korvane::core
