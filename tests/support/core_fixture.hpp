#pragma once
// A run state as the run function builds it, in a fresh data folder, on a test clock, with links that
// record what the loop asked of the rest of the core instead of doing it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/core_state.hpp"
#include "core/links.hpp"
#include "core/main_loop.hpp"
#include "net/context.hpp"
#include "sim/machine/machine.hpp"
#include "test_env.hpp"
#include "util/asio.hpp"

namespace korvane::test {

class RecordingLinks final : public core::InputLinks, public core::PeerLinks, public core::ScreenshotLinks {
public:
    core::CoreLinks links() { return {this, this, this}; }

    // What enumerate_input_devices returns, what any_peer_connected answers, the router's focus.
    std::vector<protocol::InputDeviceInfo> devices;
    std::optional<bool> peers = false;
    core::RouterFocus focus;

    // One entry per call: the member's name, with its arguments where they matter to the tests.
    std::vector<std::string> calls;
    struct DelayedSend {
        SocketAddr addr;
        protocol::WireMessage message;
        std::chrono::milliseconds delay;
    };
    std::vector<protocol::WireMessage> broadcasts;
    std::vector<DelayedSend> sends;
    std::size_t count(const std::string& call) const;
    void clear() {
        calls.clear();
        broadcasts.clear();
        sends.clear();
    }
    // The last broadcast message of the kind, when there is one.
    template <class T>
    const T* last_broadcast() const {
        for (auto it = broadcasts.rbegin(); it != broadcasts.rend(); ++it) {
            if (const T* m = std::get_if<T>(&*it)) return m;
        }
        return nullptr;
    }

    void publish_layout_to_router(const screen_layout::ScreenLayout&) override { calls.push_back("publish_layout_to_router"); }
    void set_capturing(bool on) override { calls.push_back(on ? "set_capturing true" : "set_capturing false"); }
    void apply_input_capture_settings(const std::vector<protocol::InputDeviceInfo>& d) override;
    void start_input_capture() override { calls.push_back("start_input_capture"); }
    void stop_input_capture() override { calls.push_back("stop_input_capture"); }
    core::RouterFocus router_focus() override { return focus; }
    std::vector<protocol::InputDeviceInfo> enumerate_input_devices(const config::WithheldInputDevices& w) override;
    // Recorded as "broadcast_layout", "broadcast_share_state", "broadcast_input_devices <ids>",
    // "broadcast_input_device_sharing <fields>" or "broadcast <kind>"; the message is kept in `broadcasts`.
    void broadcast_in_background(protocol::WireMessage message) override;
    // Recorded as "send <addr> <kind> <delay>ms"; kept in `sends`.
    void send_to_peer_after_delay(const SocketAddr& addr, protocol::WireMessage message,
                                  std::chrono::milliseconds delay) override;
    std::vector<net::PeerDisconnected> clear_peer_table() override {
        calls.push_back("clear_peer_table");
        return std::exchange(connected_peers, {});
    }
    // What clear_peer_table reports as dropped.
    std::vector<net::PeerDisconnected> connected_peers;
    std::optional<bool> any_peer_connected() override {
        calls.push_back("any_peer_connected");
        return peers;
    }
    void manual_connect(const SocketAddr& addr, const std::optional<config::PeerCredential>& c) override;
    // The share identity as the networking context would hold it; recorded as "set_share_identity".
    bool set_share_identity(const std::string& share_name, const std::optional<std::string>& password) override;
    net::ShareIdentityCell identity;
    // What listen_port answers; stop_network resets it to 0 and is recorded.
    std::uint16_t port = 0;
    std::uint16_t listen_port() override { return port; }
    void stop_network() override {
        calls.push_back("stop_network");
        port = 0;
    }
    asio::awaitable<bool> wait_network_stopped(std::chrono::milliseconds) override {
        calls.push_back("wait_network_stopped");
        co_return true;
    }
    void start_screenshot_capture(std::uint64_t request_id) override;
    void request_remote_screenshot(const SocketAddr& addr, const std::optional<std::string>& device_id,
                                   std::uint64_t request_id) override;
};

// The start-up of load_core_state, in a private home, with the loop's timers started at the clock's
// time and the event channel's sending end for the test.
class CoreFixture : public ::testing::Test {
protected:
    CoreFixture();

    void tick() { core::core_tick(state, clock.now()); }
    void advance(std::chrono::milliseconds d) { clock.advance(d); }
    // Advances by one tick period and ticks.
    void next_tick();
    // An event as the networking code posts it.
    void post(net::NetEvent event) { events_tx.try_send(std::move(event)); }
    // Runs the shutdown sequence to its end.
    void shut_down();

    IsolatedHome home;
    ManualClock clock;
    RecordingLinks links;
    sim::Machine machine;
    asio::io_context io;
    Sender<net::NetEvent> events_tx;
    core::CoreState state;
};

}  // namespace korvane::test
