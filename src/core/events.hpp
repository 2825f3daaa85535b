#pragma once
// What the main loop does with the events that the listener and the peer sessions post.
#include <string_view>

#include "core/core_state.hpp"
#include "net/net_event.hpp"

namespace korvane::core {

// Whether a listener failure is one the user can act on (listening, firewall, permissions), and so
// belongs in the status file's recent errors; connection trouble with single peers is only logged.
bool listen_failure_is_for_user(std::string_view summary, std::string_view detail);

void apply_core_event(CoreState& state, net::NetEvent event);

// Takes every event already waiting, without blocking, and applies each in order.
void handle_core_events(CoreState& state);

}  // namespace korvane::core
