#pragma once
// The verbs of the control channel: one row each, mapping a request onto the machine's driver API.
// Adding a verb is adding a row (and its handler) to the table in verbs.cpp; the channel, the client
// and its --help pick it up from there.
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/control/client.hpp"
#include "sim/control/protocol.hpp"
#include "sim/machine/machine.hpp"

namespace korvane::sim {

// The max_args of a verb that takes a list of any length.
inline constexpr std::size_t kAnyArgumentCount = static_cast<std::size_t>(-1);

struct ControlVerb {
    std::string_view name;
    std::string_view arguments;  // as --help shows them, "" for none
    std::string_view summary;
    std::size_t min_args = 0;
    std::size_t max_args = 0;
    // Runs with the argument count already checked; its error texts become error replies.
    ControlReply (*run)(Machine& machine, std::span<const std::string> args) = nullptr;
    // How long the client waits for the reply: longer for a verb that moves whole files.
    std::chrono::milliseconds reply_limit = kControlTimeout;
};

// The reply limit of the verb of that name; the default for an unknown one.
std::chrono::milliseconds control_reply_limit(std::string_view verb);

std::span<const ControlVerb> control_verbs();

// The reply to one request line (without its line end). A request that is malformed, names no verb or
// has the wrong number of arguments gets an error reply and reaches no handler.
ControlReply answer_control_request(Machine& machine, std::string_view line);

}  // namespace korvane::sim
