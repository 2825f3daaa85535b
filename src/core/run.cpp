#include "core/run.hpp"

#include "clipboard/parts.hpp"
#include "config/input_devices.hpp"
#include "config/paths.hpp"
#include "config/peer_credential.hpp"
#include "core/device_name.hpp"
#include "core/layout_sync.hpp"
#include "core/main_loop.hpp"
#include "core/routing_tasks.hpp"
#include "core/channels.hpp"
#include "core/core_links.hpp"
#include "discovery/discovery_thread.hpp"
#include "net/listener.hpp"
#include "protocol/trace_switches.hpp"
#include "logging.hpp"
#include "runtime_common/incoming_coalesce.hpp"
#include "runtime_common/input_route.hpp"
#include "screen_layout/screen_layout.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "screenshot/capture.hpp"
#include "win/clipboard/clipboard_text.hpp"
#include "win/clipboard/ole_thread.hpp"
#include "win/input/capture_setup.hpp"
#include "win/input/capture_thread.hpp"
#include "win/input/display_wake.hpp"
#include "win/input/inject.hpp"
#include "win/system_info/system_info.hpp"
#include "win/system_rules/after_listen.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::core {

namespace {

namespace sl = screen_layout;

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

// The clipboard state, then its poll and its worker, which owns the OLE clipboard thread (started on
// the first remote offer) and the request threads, screenshots among them. The cache folder is made
// (with its parents) before either starts; an error there is left to the code that writes into it.
void start_clipboard(CoreState& state, const win::Platform& platform, CoreChannels& channels,
                     NetScreenshotLinks& screenshots) {
    win::ClipboardApi& api = platform.clipboard;
    std::filesystem::path cache;
    if (auto dir = config::clipboard_cache_dir()) {
        (void)create_private_dirs(*dir);
        cache = *dir;
    }
    auto shared = std::make_shared<clipboard::ClipboardShared>(std::make_unique<clipboard::platform::TextBackend>(api),
                                                               std::move(cache));
    clipboard::OutboundSender poll_outbound = channels.clipboard_to_peers.tx;
    shared->outbound.value = std::move(channels.clipboard_to_peers.tx);
    state.parts.push_back(std::make_unique<clipboard::ClipboardPoll>(shared, api, std::move(poll_outbound), state.clock));
    clipboard::ClipWorkerContext worker{.shared = shared,
                                        .routes = state.clip_routes,
                                        .receive = std::make_shared<clipboard::SharedReceiveState>(),
                                        .senders = std::make_shared<clipboard::SenderThreads>(),
                                        .clock = state.clock,
                                        .api = &api,
                                        .ole = std::make_shared<clipboard::platform::OleClipboardOwner>(
                                            shared, clipboard::platform::OlePlatform{platform.windows, api, platform.ole})};
    screenshots.attach_capture([shared, senders = worker.senders, &capture = platform.capture,
                                clock = state.clock](std::uint64_t request_id) {
        (void)screenshot::spawn_screenshot_capture(*senders, shared, capture, request_id, clock);
    });
    state.parts.push_back(
        std::make_unique<clipboard::ClipboardWorker>(std::move(worker), std::move(channels.clipboard_from_peers.rx)));
}

// The input capture with a router over a copy of the layout and the route channel's sending end (the
// input route thread reads the other end); the screen that peers are told of is the one it measured.
void start_input_side(CoreState& state, CaptureInputLinks& links, const win::Platform& platform,
                      Sender<input::InputRouteItem> route_tx,
                      std::shared_ptr<input::DisplayPowerHandle> display_power) {
    links.attach(input::make_input_capture(platform.input, platform.display, state.layout, std::move(route_tx),
                                           {.clock = state.clock, .trace = protocol::input_trace_enabled()}));
    const auto& screen = links.capture()->screen;
    state.capture_screen = {screen.width, screen.height, screen.scale_milli};
    auto thread = std::make_unique<input::WindowsInputCapture>(
        input::CaptureDesktop{platform.input, platform.windows, platform.display, std::move(display_power)},
        links.capture());
    links.attach_capture_thread(thread.get());
    state.parts.push_back(std::move(thread));
    links.apply_input_capture_settings(state.local_devices);
    links.set_capturing(state.sharing_enabled);
    links.start_input_capture();
}

// The injection worker on the inject channel, then the coalescer that feeds it and the clipboard
// worker from the incoming channel; the coalescer thus stops first.
void start_injection(CoreState& state, CaptureInputLinks& links, const win::Platform& platform, CoreChannels& channels,
                     const asio::any_io_executor& executor,
                     const std::shared_ptr<input::DisplayPowerHandle>& display_power) {
    const bool trace = protocol::input_trace_enabled();
    // The wake shares the display handle with the capture thread's prewarm.
    auto wake = std::make_shared<input::DisplayWake>(display_power, platform.power, platform.windows, state.clock);
    state.parts.push_back(std::make_unique<input::InjectWorker>(
        std::move(channels.inject.rx),
        std::make_shared<input::Injector>(links.capture(), platform.input, platform.display, trace, std::move(wake))));
    auto deleted_peer = [shared = state.shared_layout](const net::IncomingMessage& item) {
        std::lock_guard lock(shared->mu);
        return runtime_common::sender_deleted_here(shared->layout, item);
    };
    links.attach_injection(channels.inject.tx);
    state.parts.push_back(std::make_unique<runtime_common::IncomingCoalescer>(
        executor, std::move(channels.incoming),
        runtime_common::CoalescerLinks{.inject = std::move(channels.inject.tx),
                                       .clipboard = std::move(channels.clipboard_from_peers.tx),
                                       .deleted_peer = std::move(deleted_peer),
                                       .input_trace = trace},
        task_failure_log("incoming coalescer")));
}

}  // namespace

CoreState load_core_state(CoreLinks links, const win::Display& display, const Clock& clock) {
    CoreState state;
    state.clock = clock;
    state.links = links;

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
    state.local_devices = links.input->enumerate_input_devices(state.input_preferences);
    state.known_peers->peers = discovery::known_peers_from(state.layout.screens, config::load_peer_credentials());
    return state;
}

asio::awaitable<Status> core_run(win::Platform platform, CoreNetwork network) {
    auto executor = co_await asio::this_coro::executor;
    CoreChannels channels = make_core_channels();
    // The links outlive the state, which refers to them until the loop has returned.
    CaptureInputLinks input_links(&platform.devices);
    CoreState state = load_core_state(CoreLinks{.input = &input_links}, platform.display);

    auto net = net::make_net_context(executor, state.local_device_id, state.device_name,
                                     net::make_share_identity(state.share_name, state.password),
                                     std::move(channels.net));
    net->listen_ipv4 = network.listen_ipv4;
    net->base_listen_port = network.base_listen_port;
    // Envelopes name this machine by the address its peers reach; without it they would name 127.0.0.1
    // and every machine a hop away would file the origin under its own loopback.
    net->local_ipv4 = network.local_ipv4;
    NetPeerLinks peer_links(net);
    NetScreenshotLinks screenshot_links(net);
    state.links.peers = &peer_links;
    state.links.screenshots = &screenshot_links;
    state.events = std::move(channels.events);

    start_tcp_server_task(net);
    // Both threads count as networking tasks, so that the network's stop also waits for their last
    // log lines.
    state.parts.push_back(std::make_unique<system_rules::AfterListenCheck>(
        state.config.language, std::shared_ptr<const std::atomic<std::uint16_t>>(net, &net->bound_listen_port),
        net->task_token()));
    // A plain thread: its connects block it while they run on the runtime.
    if (const auto* runtime = executor.target<net::RuntimeHandle>()) {
        state.parts.push_back(discovery::start_discovery(*runtime, state.local_device_id, net, state.known_peers,
                                                         network.discovery, network.local_ipv4));
    } else {
        logging::error(kLogTarget, "[core] LAN discovery not started: the runtime gave no handle for it");
    }
    // The display device's handle: the capture thread opens it early, injected moves ask it.
    auto display_power = std::make_shared<input::DisplayPowerHandle>(platform.power);
    start_input_side(state, input_links, platform, std::move(channels.input_route.tx), display_power);
    state.parts.push_back(std::make_unique<runtime_common::InputRouteThread>(net, std::move(channels.input_route.rx)));
    // The clipboard before its routing task, which thus stops first: its channel's end then closes,
    // and the poll and the sender threads end at their next message instead of waiting for room.
    start_clipboard(state, platform, channels, screenshot_links);
    state.parts.push_back(std::make_unique<ClipRoutingTask>(net, std::move(channels.clipboard_to_peers.rx), state.clip_routes));
    start_injection(state, input_links, platform, channels, executor, display_power);

    broadcast_after_delay(net, screen_info_message(state.capture_screen));
    broadcast_after_delay(net, input_devices_message(state.local_devices));

    logging::info(kLogTarget, "[core] runtime started");
    co_return co_await co_spawn_on_strand(executor, core_main_loop(state), asio::use_awaitable);
}

}  // namespace korvane::core
