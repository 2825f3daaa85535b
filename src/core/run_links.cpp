#include "core/run_links.hpp"

#include "core/core_state.hpp"
#include "logging.hpp"

namespace korvane::core {

void log_steps_not_started() {
    static constexpr std::string_view kNotStarted[] = {
        "input capture",
        "clipboard context and poll thread",
        "input route thread",
        "clipboard routing task",
        "clipboard worker thread",
        "injection worker thread",
        "incoming coalescer task",
        "ScreenInfo and InputDevices announcements",
    };
    for (auto step : kNotStarted) logging::debug(kLogTarget, "[core] not started yet: {}", step);
}

void event_not_handled_yet(std::string_view event_name) {
    logging::debug(kLogTarget, "[core] no handler yet for {}", event_name);
}

// Input capture and the input router: nothing captures or routes yet, so there is nothing to switch,
// and the router knows no focus.
void RunLinks::publish_layout_to_router(const screen_layout::ScreenLayout&) {}
void RunLinks::set_capturing(bool) {}
void RunLinks::apply_input_capture_settings(const std::vector<protocol::InputDeviceInfo>&) {}
void RunLinks::start_input_capture() {}
void RunLinks::stop_input_capture() {}
RouterFocus RunLinks::router_focus() { return {}; }

// Device enumeration: no devices are listed yet.
std::vector<protocol::InputDeviceInfo> RunLinks::enumerate_input_devices(const config::WithheldInputDevices&) {
    return {};
}

// Peer messages: no peer sessions exist yet to carry them.
void RunLinks::broadcast_share_state(const screen_layout::ScreenLayout&) {}
void RunLinks::broadcast_layout(const screen_layout::ScreenLayout&) {}
void RunLinks::broadcast_input_devices(const std::vector<protocol::InputDeviceInfo>&) {}
void RunLinks::broadcast_input_device_sharing(const std::string&, const std::string&, bool, std::uint64_t,
                                              std::uint64_t) {}
void RunLinks::clear_peer_table() {}

std::optional<bool> RunLinks::any_peer_connected() {
    if (!net_) return std::nullopt;
    std::unique_lock lock(net_->peers->mu, std::try_to_lock);
    if (!lock) return std::nullopt;
    return !net_->peers->entries.empty();
}

// Connecting and screenshots: their tasks are not built yet.
void RunLinks::manual_connect(const SocketAddr&, const std::optional<config::PeerCredential>&) {}
void RunLinks::start_screenshot_capture(std::uint64_t) {}
void RunLinks::request_remote_screenshot(const SocketAddr&, std::uint64_t) {}

}  // namespace korvane::core
