#include "core/run.hpp"

#include <thread>

#include "config/input_devices.hpp"
#include "config/paths.hpp"
#include "config/peer_credential.hpp"
#include "core/device_name.hpp"
#include "core/layout_sync.hpp"
#include "core/main_loop.hpp"
#include "core/routing_tasks.hpp"
#include "core/run_links.hpp"
#include "discovery/discovery.hpp"
#include "net/listener.hpp"
#include "logging.hpp"
#include "screen_layout/screen_layout.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "win/system_info/system_info.hpp"
#include "win/system_rules/after_listen.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::core {

namespace {

namespace sl = screen_layout;

constexpr std::size_t kClipboardToPeersCapacity = 256;
constexpr std::size_t kClipboardFromPeersCapacity = 128;

// This machine's screen carries its name and device id; a screen that never had a stamp source gets
// the one of its device id.
void claim_local_screen(sl::ScreenLayout& layout, const std::string& name, const std::string& device_id,
                        const Clock& clock) {
    sl::ScreenNode* local = sl::local_node(layout);
    if (!local) return;
    if (!is_blank(name) && name != local->label) {
        local->label = name;
        sl::stamp_screen_geometry(*local, sl::next_local_stamp_source(layout), clock);
    }
    local->device_id = device_id;
    if (local->geometry_source_id == 0) {
        local->geometry_source_id = sl::device_source_id(device_id);
        if (local->enabled_source_id == 0) local->enabled_source_id = local->geometry_source_id;
    }
}

template <class T>
std::optional<Receiver<T>> take_slot(std::mutex& mu, std::optional<Receiver<T>>& slot) {
    std::lock_guard lock(mu);
    auto out = std::move(slot);
    slot.reset();
    return out;
}

// The server task: binds the listener and starts its accept loop; the outcome is only logged.
void start_tcp_server_task(const std::shared_ptr<net::NetContext>& net) {
    asio::post(net->executor, [net] {
        if (auto st = net::start_tcp_server(net); st) {
            logging::info(kLogTarget, "[core] server on port {}", net->bound_listen_port.load());
        } else {
            logging::error(kLogTarget, "[core] server error: {}", st.error().text);
        }
    });
}

void start_system_rules_thread(const CoreState& state) {
    // Both side threads count as network tasks, so that the shutdown's wait for those lets them finish
    // their last log lines before the logger goes with the process.
    std::thread([language = state.config.language, keep_running = state.keep_running, net = state.net,
                 running = state.net->task_token()] {
        system_rules::apply_system_rules_after_listen(language, *keep_running, net->bound_listen_port);
    }).detach();
}

// A plain thread: its connects block it while they run on the runtime.
void start_discovery_thread(const CoreState& state, const asio::any_io_executor& executor) {
    const auto* runtime = executor.target<net::RuntimeHandle>();
    if (!runtime) {
        logging::error(kLogTarget, "[core] LAN discovery not started: the runtime gave no handle for it");
        return;
    }
    std::thread([keep_running = state.keep_running, runtime = *runtime, device_id = state.local_device_id,
                 net = state.net, known_peers = state.known_peers, running = state.net->task_token()] {
        discovery::discovery_thread(keep_running, runtime, device_id, net, known_peers);
    }).detach();
}

}  // namespace

CoreState load_core_state(CoreLinks& links, const win::Display& display, const Clock& clock) {
    CoreState state;
    state.clock = clock;
    state.links = &links;

    state.config = config::load_app_config();
    if (auto trimmed = trim(state.config.share_name); trimmed != state.config.share_name) {
        state.config.share_name = std::string(trimmed);
    }
    state.share_name = state.config.share_name;
    if (!state.config.password.empty()) state.password = state.config.password;
    state.local_device_id = state.config.device_id;
    state.device_name = device_name();

    auto [w, h] = system_info::virtual_screen_size(display);
    auto scale = system_info::system_scale_milli(display).value_or(1000);
    state.capture_screen = {w, h, scale};
    state.layout = sl::load_screen_layout(w, h, scale, clock);
    claim_local_screen(state.layout, state.device_name, state.local_device_id, clock);

    state.sharing_enabled = false;
    sl::set_local_screen_online(state.layout, false, clock);
    sl::set_local_screen_enabled(state.layout, false, clock);
    sl::compact_screen_layout(state.layout, clock);
    (void)sl::save_screen_layout(state.layout);
    state.shared_layout->layout = state.layout;

    state.input_preferences = config::load_input_preferences();
    state.local_devices = links.enumerate_input_devices(state.input_preferences);
    state.known_peers->peers = discovery::known_peers_from(state.layout.screens, config::load_peer_credentials());
    return state;
}

asio::awaitable<Status> core_run(win::Platform platform) {
    auto executor = co_await asio::this_coro::executor;
    RunLinks links;
    CoreState state = load_core_state(links, platform.display);

    auto net = net::make_net_context(executor, state.local_device_id, state.device_name,
                                     net::make_share_identity(state.share_name, state.password));
    // Envelopes name this machine by the address its peers reach; without it they would name 127.0.0.1
    // and every machine a hop away would file the origin under its own loopback.
    net->local_ipv4 = [] { return discovery::cached_local_ipv4(); };
    state.net = net;
    links.attach(net);

    PendingChannelEnds pending;
    auto incoming = take_slot(net->slots_mu, net->incoming_receiver);
    if (!incoming) co_return fail("internal error: core incoming channel missing");
    pending.incoming = std::move(*incoming);
    auto events = take_slot(net->slots_mu, net->event_receiver);
    if (!events) co_return fail("internal error: core event channel missing");
    state.events = std::move(*events);

    start_tcp_server_task(net);
    start_system_rules_thread(state);
    start_discovery_thread(state, executor);
    auto [input_route_tx, input_route_rx] = make_channel<input::InputRouteItem>(kUnbounded);
    pending.input_route_tx = std::move(input_route_tx);
    if (auto cache = config::clipboard_cache_dir()) (void)create_private_dirs(*cache);
    auto [clipboard_to_peers_tx, clipboard_to_peers_rx] = make_channel<protocol::WireMessage>(kClipboardToPeersCapacity);
    pending.clipboard_to_peers_tx = std::move(clipboard_to_peers_tx);
    start_input_route_thread(net, std::move(input_route_rx), state.keep_running);
    start_clip_routing_task(net, std::move(clipboard_to_peers_rx), state.clip_routes, state.keep_running);
    std::tie(pending.clipboard_from_peers_tx, pending.clipboard_from_peers_rx) =
        make_channel<net::IncomingMessage>(kClipboardFromPeersCapacity);
    std::tie(pending.inject_tx, pending.inject_rx) = make_channel<net::IncomingMessage>(kUnbounded);
    asio::co_spawn(executor, discard_incoming(std::move(pending.incoming), net->shutdown.subscribe()), asio::detached);
    log_steps_not_started();

    broadcast_after_delay(net, screen_info_message(state.capture_screen));
    broadcast_after_delay(net, input_devices_message(state.local_devices));

    logging::info(kLogTarget, "[core] runtime started");
    co_return co_await core_main_loop(state);
}

}  // namespace korvane::core
