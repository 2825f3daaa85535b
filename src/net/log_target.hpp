#pragma once
// The one log target of the networking code. The network trace records, which protocol writes for
// the same messages, share it, so the text lives with them.
#include <string_view>

#include "protocol/trace_record.hpp"

namespace korvane::net {

inline constexpr std::string_view kLogTarget = protocol::kTraceLogTarget;

}  // namespace korvane::net
