#pragma once
// Outgoing connections: dial a peer's listen address and start a client-role session on the socket.
// The caller learns only whether the TCP connection was made; authentication and everything after it
// are the session's, reported through its events and logs.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "net/context.hpp"
#include "util/error.hpp"

namespace korvane::net {

inline constexpr std::chrono::seconds kManualConnectTimeout{5};
inline constexpr std::chrono::milliseconds kAutoConnectTimeout{350};

// The runtime that plain threads hand their network operations to.
using RuntimeHandle = asio::io_context::executor_type;

// TCP_NODELAY on; the socket's error when it cannot be set.
Status set_tcp_nodelay(asio::ip::tcp::socket& socket);

// Succeeds at once when `addr` is already a PeerTable key. Errors: "connect timed out" or the
// connect's own error. The session it starts watches the share identity current at the call.
asio::awaitable<Status> connect_peer(std::string share_name, std::optional<std::string> password,
                                     std::chrono::nanoseconds timeout, SocketAddr addr,
                                     std::shared_ptr<NetContext> context, bool manual);
// With the context's share identity; "share name is not configured" when its name is blank.
asio::awaitable<Status> connect_task(std::chrono::nanoseconds timeout, SocketAddr addr,
                                     std::shared_ptr<NetContext> context, bool manual);
// With the given share name and password, the manual time-out, logged as manual.
asio::awaitable<Status> manual_connect_task(std::string share_name, std::optional<std::string> password,
                                            SocketAddr addr, std::shared_ptr<NetContext> context);

// Runs `task` on the runtime and blocks the calling thread until it has finished. Calling it from a
// thread that runs the runtime would wait on itself: the process aborts instead.
Status run_blocking(const RuntimeHandle& runtime, asio::awaitable<Status> task);
// For the discovery thread: connect_task with the short time-out, logged as automatic.
Status auto_connect_blocking(const SocketAddr& addr, const RuntimeHandle& runtime,
                             const std::shared_ptr<NetContext>& context);
// For the discovery thread: manual_connect_task with a remembered credential.
Status manual_connect_blocking(const std::string& share_name, const std::optional<std::string>& password,
                               const SocketAddr& addr, const RuntimeHandle& runtime,
                               const std::shared_ptr<NetContext>& context);

}  // namespace korvane::net
