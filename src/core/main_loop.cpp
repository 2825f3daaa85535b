#include "core/main_loop.hpp"

#include <csignal>
#include <filesystem>

#include "config/paths.hpp"
#include "core/commands.hpp"
#include "core/events.hpp"
#include "core/layout_sync.hpp"
#include "core/status_writer.hpp"
#include "logging.hpp"
#include "screen_layout/screen_layout.hpp"

namespace korvane::core {

namespace {

namespace sl = screen_layout;
using std::chrono::duration_cast;
using std::chrono::seconds;

bool whole_seconds_since(Clock::steady_time since, Clock::steady_time now, seconds at_least) {
    return duration_cast<seconds>(now - since) >= at_least;
}

void reenumerate_devices(CoreState& state) {
    auto devices = state.links.input->enumerate_input_devices(state.input_preferences);
    // Same length and, position by position, the same id, name, kind and shared flag.
    if (devices == state.local_devices) return;
    state.local_devices = std::move(devices);
    state.links.input->apply_input_capture_settings(state.local_devices);
    broadcast_input_devices(state);
}

void check_peers(CoreState& state) {
    auto any = state.links.peers->any_peer_connected();
    if (any && *any) broadcast_share_state(state);
}

}  // namespace

void start_loop_timers(CoreState& state, Clock::steady_time now) {
    state.timers.device = now;
    state.timers.peer = now;
    state.timers.status = now - kStatusWriteInterval;
}

void expire_gui_session(CoreState& state, Clock::steady_time now) {
    if (!state.last_gui_heartbeat || !whole_seconds_since(*state.last_gui_heartbeat, now, kGuiHeartbeatExpiry)) return;
    state.last_gui_heartbeat.reset();
    state.gui_session_id.reset();
    bool changed = sl::set_local_screen_online(state.layout, false, state.clock);
    if (state.sharing_enabled) {
        state.sharing_enabled = false;
        changed = sl::set_local_screen_enabled(state.layout, false, state.clock) || changed;
        state.links.input->stop_input_capture();
    }
    if (!changed) return;
    publish_layout_to_input(state);
    (void)sl::save_screen_layout(state.layout);
    discovery::refresh_known_peers(state.layout.screens, *state.known_peers);
    broadcast_share_state(state);
    broadcast_layout(state);
    // The peer connections stay: this core keeps relaying for the other machines.
    logging::info(kLogTarget, "[core] GUI session expired; local share endpoint disabled, relay remains active");
}

bool core_tick(CoreState& state, Clock::steady_time now) {
    if (handle_ipc_commands(state)) return true;
    expire_gui_session(state, now);
    handle_core_events(state);
    if (whole_seconds_since(state.timers.device, now, kDeviceEnumerationInterval)) {
        state.timers.device = now;
        reenumerate_devices(state);
    }
    if (whole_seconds_since(state.timers.peer, now, kPeerCheckInterval)) {
        state.timers.peer = now;
        check_peers(state);
    }
    if (now - state.timers.status >= kStatusWriteInterval) {
        state.timers.status = now;
        write_core_status(state);
    }
    return false;
}

asio::awaitable<void> core_shutdown(CoreState& state) {
    state.keep_running->store(false);
    state.links.input->stop_input_capture();
    // The network first: a part waiting on a peer's queue or a connect then finishes at once.
    state.links.peers->stop_network();
    co_await stop_parts_in_reverse(state.parts);
    std::error_code ignored;
    std::filesystem::remove(config::core_state_path(), ignored);
    logging::info(kLogTarget, "[core] runtime stopped");
}

asio::awaitable<Status> core_main_loop(CoreState& state) {
    auto ex = co_await asio::this_coro::executor;
    asio::signal_set signals(ex);
    asio::error_code ec;
    signals.add(SIGINT, ec);
    if (!ec) signals.add(SIGTERM, ec);
    if (ec) {
        logging::warn(kLogTarget, "[core] ctrl-c signal handler failed: {}", ec.message());
        co_await core_shutdown(state);
        co_await state.links.peers->wait_network_stopped(kNetworkStopWait);
        co_return Status{};
    }

    using namespace asio::experimental::awaitable_operators;
    start_loop_timers(state, state.clock.now());
    asio::steady_timer timer(ex);
    // The first tick is due at once; ticks missed while one ran long follow back to back.
    auto due = std::chrono::steady_clock::now();
    for (;;) {
        timer.expires_at(due);
        auto first = co_await (timer.async_wait(asio::as_tuple(asio::use_awaitable)) ||
                               signals.async_wait(asio::as_tuple(asio::use_awaitable)));
        if (first.index() == 1) break;
        due += kTickPeriod;
        if (core_tick(state, state.clock.now())) break;
    }
    co_await core_shutdown(state);
    // The runtime goes once this returns; the peer connections close first.
    co_await state.links.peers->wait_network_stopped(kNetworkStopWait);
    co_return Status{};
}

}  // namespace korvane::core
