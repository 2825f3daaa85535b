#pragma once
// What the inject channel carries to the injection worker: a message a peer sent, or the core's
// request to let go of everything that injection holds down here. The request travels on the same
// channel so that it comes after every press that was queued before it.
#include <optional>
#include <string>
#include <variant>

#include "net/context.hpp"

namespace korvane::input {

// The machine that drove this one went offline: whatever it left pressed is released. With
// `departed`, only when that machine (device id, else address) pressed something still held.
struct ReleaseInjected {
    std::string reason;
    std::optional<std::string> departed = std::nullopt;
};

using InjectItem = std::variant<net::IncomingMessage, ReleaseInjected>;

}  // namespace korvane::input
