#include "core/routing_tasks.hpp"

#include <future>
#include <thread>
#include <vector>

#include "config/debug_text.hpp"
#include "core/core_state.hpp"
#include "logging.hpp"
#include "net/connect.hpp"
#include "net/routing.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"
#include "util/overloaded.hpp"
#include "util/task_end.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::core {

namespace {

constexpr std::string_view kInputLogTarget = "korvane::runtime_common";

using input::InputRouteItem;
using clipboard::ClipRoute;
using clipboard::ClipRouteMap;

// A task's exception ends only that task; the loop that asked for it never hears of it.
template <class Task>
void spawn(const asio::any_io_executor& executor, Task task) {
    asio::co_spawn(executor, std::move(task), on_task_failure([](std::string why) {
                       logging::warn(kLogTarget, "[core] background send failed: {}", why);
                   }));
}

asio::awaitable<void> broadcast_later(std::shared_ptr<net::NetContext> ctx, protocol::WireMessage message,
                                      std::chrono::milliseconds delay, net::OutboundEnv env) {
    if (delay.count() > 0) co_await env.clock.sleep_for(delay);
    co_await net::broadcast_message(std::move(ctx), std::move(message), env);
}

asio::awaitable<void> send_later(std::shared_ptr<net::NetContext> ctx, SocketAddr addr, protocol::WireMessage message,
                                 std::chrono::milliseconds delay, net::OutboundEnv env) {
    if (delay.count() > 0) co_await env.clock.sleep_for(delay);
    co_await net::send_to_peer(addr, std::move(ctx), net::OutboundMessage(std::move(message)), env);
}

asio::awaitable<void> connect_by_hand(std::shared_ptr<net::NetContext> ctx, SocketAddr addr,
                                      std::optional<config::PeerCredential> credential) {
    Status st;
    if (credential) {
        std::optional<std::string> password;
        if (!credential->password.empty()) password = std::move(credential->password);
        st = co_await net::manual_connect_task(std::move(credential->group_id), std::move(password), addr, ctx);
    } else {
        st = co_await net::connect_task(net::kManualConnectTimeout, addr, ctx, true);
    }
    if (!st) logging::warn(kLogTarget, "[core:ipc] manual connect {} failed: {}", addr.to_string(), st.error().text);
}

std::string pointer_move_text(const protocol::WireMessage& m) {
    const auto& move = std::get<protocol::MouseMove>(m);
    return fmt::format("MouseMove({}, {})", move.dx, move.dy);
}

}  // namespace

// ---- background sends ----------------------------------------------------------------------------

void broadcast_in_background(std::shared_ptr<net::NetContext> ctx, protocol::WireMessage message,
                             net::OutboundEnv env) {
    auto executor = ctx->executor;
    spawn(executor, broadcast_later(std::move(ctx), std::move(message), std::chrono::milliseconds{0}, env));
}

void broadcast_after_delay(std::shared_ptr<net::NetContext> ctx, protocol::WireMessage message,
                           net::OutboundEnv env) {
    auto executor = ctx->executor;
    spawn(executor, broadcast_later(std::move(ctx), std::move(message), kAnnounceDelay, env));
}

void send_to_peer_after_delay(std::shared_ptr<net::NetContext> ctx, SocketAddr addr, protocol::WireMessage message,
                              std::chrono::milliseconds delay, net::OutboundEnv env) {
    auto executor = ctx->executor;
    spawn(executor, send_later(std::move(ctx), addr, std::move(message), delay, env));
}

void request_remote_screenshot(std::shared_ptr<net::NetContext> ctx, SocketAddr addr,
                               std::optional<std::string> device_id, std::uint64_t request_id,
                               net::OutboundEnv env) {
    auto executor = ctx->executor;
    spawn(executor, net::route_message(addr, std::move(ctx), std::move(device_id),
                                       protocol::ScreenshotRequest{.request_id = request_id}, env));
}

void manual_connect(std::shared_ptr<net::NetContext> ctx, SocketAddr addr,
                    std::optional<config::PeerCredential> credential) {
    auto executor = ctx->executor;
    spawn(executor, connect_by_hand(std::move(ctx), addr, std::move(credential)));
}

// ---- the input route thread ----------------------------------------------------------------------

void coalesce_pointer_moves(InputRouteItem& item, Receiver<InputRouteItem>& routes,
                            std::deque<InputRouteItem>& held_back, bool input_trace) {
    if (!protocol::holds<protocol::MouseMove>(item.msg)) return;
    for (;;) {
        auto r = routes.try_receive();
        if (!r.value) return;
        InputRouteItem& next = *r.value;
        const bool same_run = protocol::holds<protocol::MouseMove>(next.msg) && next.target == item.target &&
                              next.target_device == item.target_device;
        if (!same_run) {
            held_back.push_back(std::move(next));
            return;
        }
        if (input_trace) {
            logging::info(kInputLogTarget, "[input:route:coalesce] target={} target_device={} dropped={} kept={}",
                          config::debug_value(item.target), config::debug_value(item.target_device),
                          pointer_move_text(item.msg), pointer_move_text(next.msg));
        }
        item = std::move(next);
    }
}

asio::awaitable<void> send_route_item(std::shared_ptr<net::NetContext> ctx, InputRouteItem item,
                                      net::OutboundEnv env) {
    if (item.target) {
        co_await net::route_message(*item.target, std::move(ctx), std::move(item.target_device), std::move(item.msg),
                                    env);
        co_return;
    }
    if (!protocol::is_realtime_input(item.msg)) {
        co_await net::broadcast_message(std::move(ctx), std::move(item.msg), env);
        co_return;
    }
    // Input for every peer skips the envelope: it goes straight to each direct connection.
    std::vector<SocketAddr> peers;
    {
        std::lock_guard lock(ctx->peers->mu);
        for (const auto& [addr, entry] : ctx->peers->entries) peers.push_back(addr);
    }
    const net::OutboundMessage classified(std::move(item.msg));
    for (const auto& addr : peers) co_await net::send_to_peer_queue(addr, ctx, classified, env);
}

void input_route_thread(std::shared_ptr<net::NetContext> ctx, Receiver<InputRouteItem> routes,
                        std::shared_ptr<std::atomic<bool>> keep_running, net::OutboundEnv env) {
    std::deque<InputRouteItem> held_back;
    while (keep_running->load()) {
        std::optional<InputRouteItem> item;
        if (!held_back.empty()) {
            item = std::move(held_back.front());
            held_back.pop_front();
        } else {
            bool timed_out = false;
            item = routes.receive_blocking(kInputRouteWait, &timed_out);
            // Closed and drained: nothing can arrive any more, and waiting again would not wait.
            if (!item && !timed_out) return;
        }
        if (!item) continue;
        coalesce_pointer_moves(*item, routes, held_back, env.trace.input_trace);
        if (env.trace.input_trace) {
            logging::info(kInputLogTarget, "[input:route:dequeue] target={} target_device={} msg={}",
                          config::debug_value(item->target), config::debug_value(item->target_device),
                          protocol::format_message_summary(item->msg));
        }
        try {
            asio::co_spawn(ctx->executor, send_route_item(ctx, std::move(*item), env), asio::use_future).get();
        } catch (const std::future_error&) {
            return;  // the runtime has shut down
        } catch (const std::exception& e) {
            logging::warn(kInputLogTarget, "[input:route] send failed: {}", e.what());
        }
    }
}

void start_input_route_thread(std::shared_ptr<net::NetContext> ctx, Receiver<InputRouteItem> routes,
                              std::shared_ptr<std::atomic<bool>> keep_running) {
    std::thread(input_route_thread, std::move(ctx), std::move(routes), std::move(keep_running), net::OutboundEnv{})
        .detach();
}

// ---- the clipboard routing task ------------------------------------------------------------------

std::optional<ClipRoute> clip_message_route(clipboard::SharedClipRoutes& shared, const protocol::WireMessage& message,
                                            const Clock& clock) {
    using namespace protocol;
    using R = std::optional<ClipRoute>;
    std::lock_guard lock(shared.mu);
    clipboard::ClipRouteTables& t = shared.tables;
    clipboard::prune_clip_routes(t, clock);
    auto find = [](const ClipRouteMap& map, std::uint64_t id) { return clipboard::lookup_clip_route(map, id); };
    // A request goes to the offering peer, whose answer will name the transfer.
    auto request = [&](const ClipRouteMap& offers, std::uint64_t offer_id, ClipRouteMap& transfers,
                       std::uint64_t transfer_id) {
        R route = find(offers, offer_id);
        if (route) clipboard::insert_clip_route(transfers, transfer_id, route->device_id, route->addr, clock);
        return route;
    };
    // The end of a transfer is its last message: the route goes with it.
    auto last = [](ClipRouteMap& transfers, std::uint64_t id) { return clipboard::take_clip_route(transfers, id); };
    // One overload per row of the route table.
    return std::visit(
        Overloaded{
            [&](const ClipTextRequest& m) -> R {
                return request(t.text_offer_routes, m.offer_id, t.text_transfer_routes, m.transfer_id);
            },
            [&]<OneOf<ClipTextStart, ClipTextChunk> M>(const M& m) -> R { return find(t.text_transfer_routes, m.id); },
            [&](const ClipTextEnd& m) -> R { return last(t.text_transfer_routes, m.id); },
            [&]<OneOf<ClipFileStart, ClipFileChunk, ClipFileEnd> M>(const M& m) -> R {
                return find(t.file_transfer_routes, m.transfer_id);
            },
            [&]<OneOf<ClipFilesRequest, ClipFilesRequestRange> M>(const M& m) -> R {
                return request(t.batch_routes, m.batch_id, t.file_transfer_routes, m.transfer_id);
            },
            // A transfer whose route expired still reaches the offering peer through its batch.
            [&]<OneOf<ClipFilesEnd, ClipFilesCancel> M>(const M& m) -> R {
                return last(t.file_transfer_routes, m.transfer_id).or_else([&] { return find(t.batch_routes, m.batch_id); });
            },
            [&](const ClipFilesMoved& m) -> R { return find(t.batch_routes, m.batch_id); },
            [&](const ClipImageRequest& m) -> R {
                return request(t.image_offer_routes, m.offer_id, t.image_transfer_routes, m.transfer_id);
            },
            [&]<OneOf<ClipImageStart, ClipImageEncodedStart, ClipImageChunk> M>(const M& m) -> R {
                return find(t.image_transfer_routes, m.id);
            },
            [&](const ClipImageEnd& m) -> R { return last(t.image_transfer_routes, m.id); },
            [](const auto&) -> R { return std::nullopt; },
        },
        message);
}

asio::awaitable<void> clip_routing_task(std::shared_ptr<net::NetContext> ctx, Receiver<protocol::WireMessage> outgoing,
                                        std::shared_ptr<clipboard::SharedClipRoutes> routes,
                                        std::shared_ptr<std::atomic<bool>> keep_running, Clock clock,
                                        net::OutboundEnv env) {
    while (keep_running->load()) {
        auto message = co_await outgoing.receive();
        if (!message) co_return;
        if (auto route = clip_message_route(*routes, *message, clock)) {
            co_await net::route_message(route->addr, ctx, std::move(route->device_id), std::move(*message), env);
            continue;
        }
        // Offers and inline text are for every machine; the rest of a transfer belongs to one peer.
        using namespace protocol;
        if (holds<ClipText>(*message) || holds<ClipTextOffer>(*message) || holds<ClipFilesOffer>(*message) ||
            holds<ClipImageOffer>(*message)) {
            co_await net::broadcast_message(ctx, std::move(*message), env);
            continue;
        }
        logging::warn(kLogTarget, "[clip:route] dropping targeted clipboard message without route msg={}",
                      format_message_summary(*message));
    }
}

void start_clip_routing_task(std::shared_ptr<net::NetContext> ctx, Receiver<protocol::WireMessage> outgoing,
                             std::shared_ptr<clipboard::SharedClipRoutes> routes,
                             std::shared_ptr<std::atomic<bool>> keep_running) {
    auto executor = ctx->executor;
    spawn(executor, clip_routing_task(std::move(ctx), std::move(outgoing), std::move(routes), std::move(keep_running)));
}

}  // namespace korvane::core
