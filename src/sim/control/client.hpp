#pragma once
// The control channel's client side: one request to a simulated machine's socket, its one reply.
#include <chrono>
#include <filesystem>

#include "sim/control/protocol.hpp"
#include "util/error.hpp"

namespace korvane::sim {

inline constexpr std::chrono::seconds kControlTimeout{10};

// Sends the request and reads the reply. Errors: the socket cannot be reached, the exchange timed out,
// the connection closed early or the reply line did not parse.
Result<ControlReply> control_request(const std::filesystem::path& socket, const ControlRequest& request,
                                     std::chrono::milliseconds timeout = kControlTimeout);
// The same with a request line as it stands (for tests of malformed requests).
Result<ControlReply> control_request_line(const std::filesystem::path& socket, std::string_view line,
                                          std::chrono::milliseconds timeout = kControlTimeout);

}  // namespace korvane::sim
