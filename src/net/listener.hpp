#pragma once
// The TCP listener: binds the first free candidate port, publishes it, and accepts peer connections
// until the core shuts down, running a server-role session on each.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/context.hpp"
#include "util/error.hpp"

namespace korvane::net {

inline constexpr int kListenBacklog = 128;
inline constexpr std::uint16_t kListenCandidateCount = 10;

// The ports tried from `base` up: ten, fewer near the top of the port range; 0 gives the single
// candidate 0 (any free port).
std::vector<std::uint16_t> listen_candidate_ports(std::uint16_t base);

struct ListenFailureTexts {
    std::string summary;
    std::string detail;
};
// The texts of `ListenFailed` for the candidates, the last error and the port it came from.
ListenFailureTexts listen_failure_texts(const std::vector<std::uint16_t>& candidates, const Error& error,
                                        std::uint16_t failed_port);

// Binds, records the bound port in the context, posts `Listening` and starts the accept loop; on
// failure posts `ListenFailed` and returns the last bind error ("no ports to bind" without
// candidates). Sets SO_REUSEADDR, so that a restarted core gets its old port back while connections
// of its last run linger in TIME_WAIT; a port that another socket listens on stays taken.
Status start_tcp_server(const std::shared_ptr<NetContext>& context);

// Accepts until the shutdown signal changes.
asio::awaitable<void> tcp_accept_loop(asio::ip::tcp::acceptor listener, std::shared_ptr<NetContext> context);

}  // namespace korvane::net
