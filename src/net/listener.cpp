#include "net/listener.hpp"

#include <fmt/format.h>

#include "logging.hpp"
#include "net/connect.hpp"
#include "net/endpoint.hpp"
#include "net/io_error.hpp"
#include "net/log_target.hpp"
#include "net/session.hpp"
#include "util/text.hpp"

namespace korvane::net {
namespace {

Error error_of(const asio::error_code& ec) { return Error(ec.message(), ec.value()); }

Result<asio::ip::tcp::acceptor> bind_listener(const asio::any_io_executor& ex, const asio::ip::tcp::endpoint& at) {
    asio::ip::tcp::acceptor acceptor(ex);
    asio::error_code ec;
    acceptor.open(at.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(at, ec);
    if (!ec) acceptor.listen(kListenBacklog, ec);
    if (ec) return fail(error_of(ec));
    return acceptor;
}

void close_quietly(asio::ip::tcp::socket& socket) {
    asio::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// One accepted socket: a server-role session under the current share identity.
void handle_accepted_connection(std::shared_ptr<FrameStream> stream, const SocketAddr& peer_addr,
                                const std::shared_ptr<NetContext>& context, PendingAuthSlot slot) {
    auto [identity, share_watch] = context->identity->get_watched();
    if (is_blank(identity.group_id)) {
        logging::debug(kLogTarget, "Rejected peer {} because local share name is not configured",
                       peer_addr.to_string());
        close_quietly(*stream);
        return;
    }
    auto inputs = make_session_inputs(context, std::move(stream), peer_addr, SessionRole::Server,
                                      std::move(identity.group_id), identity.group_key, identity.password_hash,
                                      std::move(share_watch));
    inputs.pending_auth.emplace(std::move(slot));
    spawn_peer_session(std::move(inputs));
}

}  // namespace

std::vector<std::uint16_t> listen_candidate_ports(std::uint16_t base) {
    if (base == 0) return {0};
    std::vector<std::uint16_t> ports;
    for (std::uint32_t p = base; p < std::uint32_t{base} + kListenCandidateCount && p <= 0xFFFF; ++p) {
        ports.push_back(static_cast<std::uint16_t>(p));
    }
    return ports;
}

ListenFailureTexts listen_failure_texts(const std::vector<std::uint16_t>& candidates, const Error& error,
                                        std::uint16_t failed_port) {
    ListenFailureTexts t;
    if (candidates.empty()) {
        t.summary = "Failed to listen on TCP port";
    } else if (candidates.size() == 1 || candidates.front() == candidates.back()) {
        t.summary = fmt::format("Failed to listen on TCP port {}", candidates.front());
    } else {
        t.summary = fmt::format("Failed to listen on TCP ports {}-{}", candidates.front(), candidates.back());
    }
    switch (io_kind(error)) {
        case IoKind::AddrInUse:
            t.detail = fmt::format(
                "TCP port {} is already in use. Another instance or another app is holding it. Stop the conflicting "
                "process or choose a different port.",
                failed_port);
            break;
        case IoKind::PermissionDenied:
            t.detail = fmt::format(
                "The system denied access to TCP port {}. This can happen because of firewall policy, endpoint "
                "security software, or missing permission.",
                failed_port);
            break;
        default:
            t.detail = fmt::format("Check local firewall, VPN, and whether the network stack is healthy. ({})",
                                   error.text);
            break;
    }
    return t;
}

Status start_tcp_server(const std::shared_ptr<NetContext>& context) {
    const auto candidates = listen_candidate_ports(context->base_listen_port);
    const auto ip = asio::ip::address_v4(context->listen_ipv4);
    std::optional<asio::ip::tcp::acceptor> listener;
    Error last = io_error(IoKind::AddrNotAvailable, "no ports to bind");
    std::uint16_t failed_port = context->base_listen_port;
    for (auto port : candidates) {
        auto bound = bind_listener(context->executor, asio::ip::tcp::endpoint(ip, port));
        if (bound) {
            listener.emplace(std::move(*bound));
            break;
        }
        last = std::move(bound.error());
        failed_port = port;
    }
    if (!listener) {
        auto texts = listen_failure_texts(candidates, last, failed_port);
        context->post(ListenFailed{std::move(texts.summary), std::move(texts.detail)});
        return fail(std::move(last));
    }

    asio::error_code ec;
    const auto local = listener->local_endpoint(ec);
    if (ec) {
        // A bound socket that cannot tell its port is of no use to peers that must be told it.
        auto texts = listen_failure_texts(candidates, error_of(ec), failed_port);
        context->post(ListenFailed{std::move(texts.summary), std::move(texts.detail)});
        return fail(error_of(ec));
    }
    context->bound_listen_port.store(local.port());
    context->post(Listening{local.port()});
    logging::info(kLogTarget, "TCP server listening on port {}", local.port());
    co_spawn_on_strand(context->executor, tcp_accept_loop(std::move(*listener), context), asio::detached);
    return {};
}

asio::awaitable<void> tcp_accept_loop(asio::ip::tcp::acceptor listener, std::shared_ptr<NetContext> context) {
    using namespace asio::experimental::awaitable_operators;
    const NetTaskToken running(context->running_tasks);
    auto shutdown = context->shutdown.subscribe();
    auto ex = co_await asio::this_coro::executor;
    for (;;) {
        auto next = co_await (shutdown.changed() ||
                              listener.async_accept(asio::as_tuple(asio::use_awaitable)));
        if (next.index() == 0) {
            logging::info(kLogTarget, "TCP accept loop shutting down");
            co_return;
        }
        auto [ec, socket] = std::move(std::get<1>(next));
        if (ec) {
            logging::error(kLogTarget, "TCP accept loop failed: {}", ec.message());
            asio::steady_timer pause(ex, context->timeouts.accept_error_pause);
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        asio::error_code peer_ec;
        const auto remote = socket.remote_endpoint(peer_ec);
        if (peer_ec) {
            // The peer is already gone.
            close_quietly(socket);
            continue;
        }
        const auto peer = socket_addr_of(remote);
        if (auto st = set_tcp_nodelay(socket); !st) {
            logging::debug(kLogTarget, "Peer {} connected with limited socket tuning: {}", peer.to_string(),
                           st.error().text);
        }
        auto slot = PendingAuthSlot::try_acquire(context, peer);
        if (!slot) {
            if (context->unauthenticated.from(peer) >= context->max_unauthenticated_per_address) {
                logging::debug(kLogTarget,
                               "Rejected peer {} because too many connections from its address are still authenticating",
                               peer.to_string());
            } else {
                logging::debug(kLogTarget, "Rejected peer {} because too many connections are still authenticating",
                               peer.to_string());
            }
            close_quietly(socket);
            continue;
        }
        auto stream = std::make_shared<FrameStream>(std::move(socket));
        handle_accepted_connection(std::move(stream), peer, context, std::move(*slot));
    }
}

}  // namespace korvane::net
