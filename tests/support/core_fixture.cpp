#include "core_fixture.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/main_loop.hpp"
#include "core/run.hpp"
#include "net/context.hpp"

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

void RecordingLinks::broadcast_input_devices(const std::vector<protocol::InputDeviceInfo>& d) {
    calls.push_back("broadcast_input_devices " + device_list(d));
}

void RecordingLinks::broadcast_input_device_sharing(const std::string& owner, const std::string& input, bool shared,
                                                    std::uint64_t version, std::uint64_t source) {
    calls.push_back(fmt::format("broadcast_input_device_sharing {} {} {} {} {}", owner, input, shared, version, source));
}

void RecordingLinks::manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& c) {
    calls.push_back(fmt::format("manual_connect {} {}", addr.to_string(), c ? c->group_id : "-"));
}

void RecordingLinks::start_screenshot_capture(std::uint64_t request_id) {
    calls.push_back(fmt::format("start_screenshot_capture {}", request_id));
}

void RecordingLinks::request_remote_screenshot(const SocketAddr& addr, std::uint64_t request_id) {
    calls.push_back(fmt::format("request_remote_screenshot {} {}", addr.to_string(), request_id));
}

CoreFixture::CoreFixture() {
    home.env().set("KORVANE_SIM_SCREEN", std::nullopt);
    home.env().set("KORVANE_SIM_DPI", std::nullopt);
    state = core::load_core_state(links, clock);
    state.net = net::make_net_context(io.get_executor(), state.local_device_id, state.device_name,
                                      net::make_share_identity(state.share_name, state.password));
    state.events = std::move(*state.net->event_receiver);
    state.net->event_receiver.reset();
    core::start_loop_timers(state, clock.now());
    links.clear();
}

void CoreFixture::next_tick() {
    advance(core::kTickPeriod);
    tick();
}

}  // namespace korvane::test
