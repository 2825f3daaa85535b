#include "core/routing_tasks.hpp"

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

using clipboard::ClipRoute;
using clipboard::ClipRouteMap;

// A task's exception ends only that task; the loop that asked for it never hears of it. Each runs on
// a strand of its own: a send that waits for room races the wait against its deadline, and those
// races must not run on two workers at once.
template <class Task>
void spawn(const asio::any_io_executor& executor, Task task) {
    co_spawn_on_strand(executor, std::move(task), task_failure_log("background send"));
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
                                        std::shared_ptr<clipboard::SharedClipRoutes> routes, CancelReceiver stop,
                                        Clock clock, net::OutboundEnv env) {
    Receiver<protocol::WireMessage>::Waiter waiter;
    while (auto message = co_await receive_unless_stopped(outgoing, waiter, stop)) {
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

ClipRoutingTask::ClipRoutingTask(std::shared_ptr<net::NetContext> ctx, Receiver<protocol::WireMessage> outgoing,
                                 std::shared_ptr<clipboard::SharedClipRoutes> routes)
    : token_(ctx->task_token()),
      task_(ctx->executor,
            [&](CancelReceiver stop) {
                return clip_routing_task(ctx, std::move(outgoing), std::move(routes), std::move(stop));
            },
            task_failure_log("clipboard routing")) {}

std::function<void(std::exception_ptr)> task_failure_log(std::string_view what) {
    return on_task_failure(
        [what](std::string why) { logging::warn(kLogTarget, "[core] {} failed: {}", what, why); });
}

}  // namespace korvane::core
