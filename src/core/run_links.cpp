#include "core/run_links.hpp"

#include "core/core_state.hpp"
#include "core/routing_tasks.hpp"
#include "logging.hpp"
#include "net/session.hpp"
#include "protocol/wire_texts.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::core {

void log_steps_not_started() {
    static constexpr std::string_view kNotStarted[] = {
        "input capture",
        "clipboard context and poll thread",
        "clipboard worker thread",
        "injection worker thread",
        "incoming coalescer task",
    };
    for (auto step : kNotStarted) logging::debug(kLogTarget, "[core] not started yet: {}", step);
}

asio::awaitable<void> discard_incoming(Receiver<net::IncomingMessage> incoming, CancelReceiver shutdown) {
    using namespace asio::experimental::awaitable_operators;
    for (;;) {
        auto next = co_await (incoming.receive() || shutdown.changed());
        if (next.index() == 1) co_return;
        auto& m = std::get<0>(next);
        if (!m) co_return;
        logging::debug(kLogTarget, "[core] no handler yet for incoming {} from {}", protocol::message_kind_name(m->message),
                       m->addr.to_string());
    }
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

// Peer messages. Before the networking context exists there is no peer to send to.
void RunLinks::broadcast_in_background(protocol::WireMessage message) {
    if (net_) core::broadcast_in_background(net_, std::move(message));
}

void RunLinks::send_to_peer_after_delay(const SocketAddr& addr, protocol::WireMessage message,
                                        std::chrono::milliseconds delay) {
    if (net_) core::send_to_peer_after_delay(net_, addr, std::move(message), delay);
}

std::vector<net::PeerDisconnected> RunLinks::clear_peer_table() {
    if (!net_) return {};
    return net::clear_peer_table(*net_->peers);
}

std::optional<bool> RunLinks::any_peer_connected() {
    if (!net_) return std::nullopt;
    std::unique_lock lock(net_->peers->mu, std::try_to_lock);
    if (!lock) return std::nullopt;
    return !net_->peers->entries.empty();
}

void RunLinks::manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& credential) {
    if (net_) core::manual_connect(net_, addr, credential);
}

// The screenshot capture: its thread is not built yet.
void RunLinks::start_screenshot_capture(std::uint64_t) {}

void RunLinks::request_remote_screenshot(const SocketAddr& addr, const std::optional<std::string>& device_id,
                                         std::uint64_t request_id) {
    if (net_) core::request_remote_screenshot(net_, addr, device_id, request_id);
}

}  // namespace korvane::core
