#pragma once
// The simulated machine's control channel, as text: one request line, one reply line.
//
//   request:  VERB [SP ARG]...          e.g. "screen", "dpi"
//   reply:    "ok" [SP VALUE]...        e.g. "ok 1536x864"
//             "error" SP MESSAGE        e.g. "error unknown verb \"scren\""
//
// Tokens are separated by single spaces, so an argument may be empty. Within a token, '%' and every
// byte below 0x21 or equal to 0x7f is written as '%' and two hex digits; any byte string travels so.
// A request that does not parse, names no known verb or has the wrong number of arguments gets an
// error reply naming the fault and changes nothing.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace korvane::sim {

// Requests and replies longer than this (without the line end) are refused; large enough for the
// biggest clipboard text a test hands over.
inline constexpr std::size_t kMaxControlLine = 32u << 20;

std::string escape_token(std::string_view raw);
// The bytes of an escaped token; an error for '%' without two hex digits after it, or for a byte
// that must have been escaped.
Result<std::string> unescape_token(std::string_view escaped);

// A line split at single spaces, each token unescaped; an error naming the token that failed.
Result<std::vector<std::string>> split_control_line(std::string_view line);
std::string join_control_line(const std::vector<std::string>& tokens);

struct ControlRequest {
    std::string verb;
    std::vector<std::string> args;
};
Result<ControlRequest> parse_control_request(std::string_view line);
std::string format_control_request(const ControlRequest& request);

// A reply: the values of "ok", or the message of "error".
struct ControlReply {
    std::optional<std::string> error;
    std::vector<std::string> values;
    friend bool operator==(const ControlReply&, const ControlReply&) = default;
};
std::string format_control_reply(const ControlReply& reply);
// An error for a line that is neither form.
Result<ControlReply> parse_control_reply(std::string_view line);

}  // namespace korvane::sim
