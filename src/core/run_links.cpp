#include "core/run_links.hpp"

#include "core/core_state.hpp"
#include "logging.hpp"
#include "net/connect.hpp"
#include "net/session.hpp"

namespace korvane::core {

void log_steps_not_started() {
    static constexpr std::string_view kNotStarted[] = {
        "discovery thread",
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

namespace {

// The manual connect task: with a remembered credential its share name and password, else the
// context's share identity. Only a failure to make the TCP connection is reported here; the session
// reports the rest.
asio::awaitable<void> run_manual_connect(std::shared_ptr<net::NetContext> net, SocketAddr addr,
                                         std::optional<config::PeerCredential> credential) {
    Status result;
    if (credential) {
        std::optional<std::string> password;
        if (!credential->password.empty()) password = credential->password;
        result = co_await net::manual_connect_task(credential->group_id, std::move(password), addr, net);
    } else {
        result = co_await net::connect_task(net::kManualConnectTimeout, addr, net, true);
    }
    if (!result) logging::warn(kLogTarget, "[core:ipc] manual connect {} failed: {}", addr.to_string(), result.error().text);
}

}  // namespace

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

// Peer messages: the broadcasts come with the routing work.
void RunLinks::broadcast_share_state(const screen_layout::ScreenLayout&) {}
void RunLinks::broadcast_layout(const screen_layout::ScreenLayout&) {}
void RunLinks::broadcast_input_devices(const std::vector<protocol::InputDeviceInfo>&) {}
void RunLinks::broadcast_input_device_sharing(const std::string&, const std::string&, bool, std::uint64_t,
                                              std::uint64_t) {}
void RunLinks::clear_peer_table() {
    if (!net_) return;
    asio::post(net_->executor, [peers = net_->peers] { net::clear_peer_table(*peers); });
}

std::optional<bool> RunLinks::any_peer_connected() {
    if (!net_) return std::nullopt;
    std::unique_lock lock(net_->peers->mu, std::try_to_lock);
    if (!lock) return std::nullopt;
    return !net_->peers->entries.empty();
}

void RunLinks::manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& credential) {
    if (!net_) return;
    asio::co_spawn(net_->executor, run_manual_connect(net_, addr, credential), asio::detached);
}

// Screenshots: their tasks are not built yet.
void RunLinks::start_screenshot_capture(std::uint64_t) {}
void RunLinks::request_remote_screenshot(const SocketAddr&, std::uint64_t) {}

}  // namespace korvane::core
