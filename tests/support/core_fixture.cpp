#include "core_fixture.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/main_loop.hpp"
#include "core/run.hpp"
#include "net/context.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::test {

namespace {
std::string device_list(const std::vector<protocol::InputDeviceInfo>& d) {
    std::string out;
    for (const auto& x : d) out += (out.empty() ? "" : ",") + x.id;
    return out;
}
}  // namespace

std::size_t RecordingLinks::count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

void RecordingLinks::apply_input_capture_settings(const std::vector<protocol::InputDeviceInfo>& d) {
    calls.push_back("apply_input_capture_settings " + device_list(d));
}

std::vector<protocol::InputDeviceInfo> RecordingLinks::enumerate_input_devices(const config::WithheldInputDevices& w) {
    calls.push_back("enumerate_input_devices");
    auto out = devices;
    for (auto& d : out) d.shared = !w.contains(d.id);
    return out;
}

void RecordingLinks::broadcast_in_background(protocol::WireMessage message) {
    if (std::holds_alternative<protocol::ScreenLayout>(message)) {
        calls.push_back("broadcast_layout");
    } else if (std::holds_alternative<protocol::ScreenShareState>(message)) {
        calls.push_back("broadcast_share_state");
    } else if (const auto* d = std::get_if<protocol::InputDevices>(&message)) {
        calls.push_back("broadcast_input_devices " + device_list(d->devices));
    } else if (const auto* s = std::get_if<protocol::InputDeviceSharing>(&message)) {
        calls.push_back(fmt::format("broadcast_input_device_sharing {} {} {} {} {}", s->owner_device_id,
                                    s->input_device_id, s->shared, s->sharing_version, s->sharing_source_id));
    } else {
        calls.push_back(fmt::format("broadcast {}", protocol::message_kind_name(message)));
    }
    broadcasts.push_back(std::move(message));
}

void RecordingLinks::send_to_peer_after_delay(const SocketAddr& addr, protocol::WireMessage message,
                                              std::chrono::milliseconds delay) {
    calls.push_back(fmt::format("send {} {} {}ms", addr.to_string(), protocol::message_kind_name(message), delay.count()));
    sends.push_back({addr, std::move(message), delay});
}

void RecordingLinks::manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& c) {
    calls.push_back(fmt::format("manual_connect {} {}", addr.to_string(), c ? c->group_id : "-"));
}

void RecordingLinks::start_screenshot_capture(std::uint64_t request_id) {
    calls.push_back(fmt::format("start_screenshot_capture {}", request_id));
}

void RecordingLinks::request_remote_screenshot(const SocketAddr& addr, const std::optional<std::string>& device_id,
                                               std::uint64_t request_id) {
    calls.push_back(fmt::format("request_remote_screenshot {} {} {}", addr.to_string(), device_id.value_or("-"), request_id));
}

CoreFixture::CoreFixture() {
    state = core::load_core_state(links.links(), machine.display(), clock);
    links.identity.set(net::make_share_identity(state.share_name, state.password));
    auto [tx, rx] = make_channel<net::NetEvent>(kUnbounded);
    events_tx = std::move(tx);
    state.events = std::move(rx);
    core::start_loop_timers(state, clock.now());
    links.clear();
}

bool RecordingLinks::set_share_identity(const std::string& share_name, const std::optional<std::string>& password) {
    calls.push_back("set_share_identity");
    return identity.set(net::make_share_identity(share_name, password));
}

void CoreFixture::shut_down() {
    asio::co_spawn(io, core::core_shutdown(state), asio::detached);
    io.restart();
    io.run();
}

void CoreFixture::next_tick() {
    advance(core::kTickPeriod);
    tick();
}

}  // namespace korvane::test
