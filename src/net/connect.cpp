#include "net/connect.hpp"

#include <cstdlib>
#include <future>

#include "logging.hpp"
#include "net/endpoint.hpp"
#include "net/frame.hpp"
#include "net/io_error.hpp"
#include "net/log_target.hpp"
#include "net/session.hpp"
#include "net/timed.hpp"
#include "util/task_end.hpp"
#include "util/text.hpp"

namespace korvane::net {
namespace {

asio::awaitable<Status> connect_watched(std::string share_name, std::optional<std::string> password,
                                        std::chrono::nanoseconds timeout, SocketAddr addr,
                                        std::shared_ptr<NetContext> context, bool manual, CancelReceiver share_watch);
}  // namespace

Status set_tcp_nodelay(asio::ip::tcp::socket& socket) {
    asio::error_code ec;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) return fail(Error(ec.message(), ec.value()));
    return {};
}

asio::awaitable<Status> connect_peer(std::string share_name, std::optional<std::string> password,
                                     std::chrono::nanoseconds timeout, SocketAddr addr,
                                     std::shared_ptr<NetContext> context, bool manual) {
    // Taken before the connect, so that a share change during it also ends the new session.
    auto share_watch = context->identity->watch();
    co_return co_await connect_watched(std::move(share_name), std::move(password), timeout, addr, std::move(context),
                                       manual, std::move(share_watch));
}

namespace {
asio::awaitable<Status> connect_watched(std::string share_name, std::optional<std::string> password,
                                        std::chrono::nanoseconds timeout, SocketAddr addr,
                                        std::shared_ptr<NetContext> context, bool manual, CancelReceiver share_watch) {
    const auto addr_text = addr.to_string();
    if (peer_table_contains(*context->peers, addr)) {
        logging::debug(kLogTarget, "Already connected to {}", addr_text);
        co_return Status{};
    }
    if (manual) {
        logging::info(kLogTarget, "Connecting to {}", addr_text);
    } else {
        logging::debug(kLogTarget, "Auto-connecting to {}", addr_text);
    }
    auto stream = std::make_shared<FrameStream>(context->executor);
    auto connected = co_await within(
        timeout, stream->async_connect(to_tcp_endpoint(addr), asio::as_tuple(asio::use_awaitable)));
    if (!connected) co_return fail(io_error(IoKind::TimedOut, "connect timed out"));
    if (auto [ec] = *connected; ec) co_return fail(Error(ec.message(), ec.value()));
    if (auto st = set_tcp_nodelay(*stream); !st) {
        logging::debug(kLogTarget, "Connected to {} with limited socket tuning: {}", addr_text, st.error().text);
    }

    std::optional<std::string_view> pw;
    if (password) pw = *password;
    const Key key = credential_hash(share_name, pw);
    spawn_peer_session(make_session_inputs(context, std::move(stream), addr, SessionRole::Client,
                                           std::move(share_name), key, key, std::move(share_watch)));
    co_return Status{};
}
}  // namespace

asio::awaitable<Status> connect_task(std::chrono::nanoseconds timeout, SocketAddr addr,
                                     std::shared_ptr<NetContext> context, bool manual) {
    auto [identity, share_watch] = context->identity->get_watched();
    if (is_blank(identity.group_id)) co_return fail(io_error(IoKind::NotConnected, "share name is not configured"));
    co_return co_await connect_watched(std::move(identity.group_id), std::move(identity.password), timeout, addr,
                                       std::move(context), manual, std::move(share_watch));
}

asio::awaitable<Status> manual_connect_task(std::string share_name, std::optional<std::string> password,
                                            SocketAddr addr, std::shared_ptr<NetContext> context) {
    co_return co_await connect_peer(std::move(share_name), std::move(password), kManualConnectTimeout, addr,
                                    std::move(context), true);
}

Status run_blocking(const RuntimeHandle& runtime, asio::awaitable<Status> task) {
    if (runtime.running_in_this_thread()) {
        logging::error(kLogTarget, "a blocking network call was made from a runtime thread");
        std::abort();
    }
    auto done = std::make_shared<std::promise<Status>>();
    auto result = done->get_future();
    co_spawn_on_strand(runtime, std::move(task), [done](std::exception_ptr e, Status s) {
        done->set_value(e ? fail(exception_text(e)) : std::move(s));
    });
    try {
        return result.get();
    } catch (const std::future_error&) {
        // The runtime stopped and dropped the task without running it to its end.
        return fail("runtime stopped");
    }
}

Status auto_connect_blocking(const SocketAddr& addr, const RuntimeHandle& runtime,
                             const std::shared_ptr<NetContext>& context) {
    return run_blocking(runtime, connect_task(kAutoConnectTimeout, addr, context, false));
}

Status manual_connect_blocking(const std::string& share_name, const std::optional<std::string>& password,
                               const SocketAddr& addr, const RuntimeHandle& runtime,
                               const std::shared_ptr<NetContext>& context) {
    return run_blocking(runtime, manual_connect_task(share_name, password, addr, context));
}

}  // namespace korvane::net
