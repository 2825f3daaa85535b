#include "core/events.hpp"

#include <fmt/format.h>

#include "core/run_links.hpp"
#include "logging.hpp"
#include "util/text.hpp"

namespace korvane::core {

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (auto p : parts) {
        if (text.find(p) != std::string_view::npos) return true;
    }
    return false;
}

void on(CoreState&, const net::Listening& e) { logging::info(kLogTarget, "[core] listening on {}", e.port); }

void on(CoreState& state, const net::ListenFailed& e) {
    logging::warn(kLogTarget, "[core] {}: {}", e.summary, e.detail);
    if (listen_failure_is_for_user(e.summary, e.detail)) push_recent_error(state, fmt::format("{}: {}", e.summary, e.detail));
}

std::string_view event_name(const net::NetEvent& event) {
    static constexpr std::string_view kNames[] = {
        "Listening",           "PeerAuthenticated",       "PeerDisconnected",       "PeerScreenInfo",
        "PeerScreenLayout",    "PeerScreenShareState",    "PeerInputDevices",       "PeerInputDevicesRequest",
        "PeerInputDeviceSharing", "PeerScreenshotRequest", "PeerAuthRejected",      "ListenFailed",
    };
    static_assert(std::size(kNames) == std::variant_size_v<net::NetEvent>);
    return kNames[event.index()];
}

}  // namespace

bool listen_failure_is_for_user(std::string_view summary, std::string_view detail) {
    const std::string s = ascii_lower(summary);
    const std::string d = ascii_lower(detail);
    if (contains_any(s, {"failed to connect", "connection to ", "rejected peer", "peer "})) return false;
    if (contains_any(d, {"refused the connection", "timed out reaching", "peer idle timeout", "group id or password"})) {
        return false;
    }
    return contains_any(s, {"failed to listen", "tcp accept"}) || contains_any(d, {"firewall", "tcp port", "permission"});
}

void apply_core_event(CoreState& state, net::NetEvent event) {
    if (const auto* e = std::get_if<net::Listening>(&event)) return on(state, *e);
    if (const auto* e = std::get_if<net::ListenFailed>(&event)) return on(state, *e);
    event_not_handled_yet(event_name(event));
}

void handle_core_events(CoreState& state) {
    if (!state.events) return;
    for (;;) {
        auto r = state.events.try_receive();
        if (r.status != Receiver<net::NetEvent>::TryStatus::Item) return;
        apply_core_event(state, std::move(*r.value));
    }
}

}  // namespace korvane::core
