#pragma once
// One message that the input router hands to the input route thread: for the machine with the given
// device id, else the given address.
#include <optional>
#include <string>

#include "protocol/wire_message.hpp"
#include "util/socket_addr.hpp"

namespace korvane::input {

struct InputRouteItem {
    std::optional<std::string> target_device;
    protocol::WireMessage msg;
    std::optional<SocketAddr> target;
};

}  // namespace korvane::input
