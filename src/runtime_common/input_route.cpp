#include "runtime_common/input_route.hpp"

#include <future>
#include <vector>

#include "config/debug_text.hpp"
#include "logging.hpp"
#include "net/routing.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::runtime_common {

namespace {

using input::InputRouteItem;

std::string pointer_move_text(const protocol::WireMessage& m) {
    const auto& move = std::get<protocol::MouseMove>(m);
    return fmt::format("MouseMove({}, {})", move.dx, move.dy);
}

}  // namespace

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
            logging::info(kLogTarget, "[input:route:coalesce] target={} target_device={} dropped={} kept={}",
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
                        const std::atomic<bool>& running, net::OutboundEnv env) {
    std::deque<InputRouteItem> held_back;
    while (running.load()) {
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
            logging::info(kLogTarget, "[input:route:dequeue] target={} target_device={} msg={}",
                          config::debug_value(item->target), config::debug_value(item->target_device),
                          protocol::format_message_summary(item->msg));
        }
        try {
            // On a strand: a send that waits for room races that wait against its deadline.
            co_spawn_on_strand(ctx->executor, send_route_item(ctx, std::move(*item), env), asio::use_future).get();
        } catch (const std::future_error&) {
            return;  // the runtime has shut down
        } catch (const std::exception& e) {
            logging::warn(kLogTarget, "[input:route] send failed: {}", e.what());
        }
    }
}

InputRouteThread::InputRouteThread(std::shared_ptr<net::NetContext> ctx, Receiver<InputRouteItem> routes,
                                   net::OutboundEnv env)
    : token_(ctx->task_token()),
      thread_(std::nullopt, [ctx = std::move(ctx), routes = std::move(routes), env](const PartThread::Run& run) mutable {
          input_route_thread(std::move(ctx), std::move(routes), run.running(), env);
      }) {}

}  // namespace korvane::runtime_common
