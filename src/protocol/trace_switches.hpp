#pragma once
// The two switches of the per-message network trace, each fixed for the life of the process at its
// first use.
#include <string_view>

namespace korvane::protocol {

// A trace switch's value: trimmed and ASCII lower-cased, "1", "true", "yes" and "on" mean on; anything
// else (also text that is not UTF-8) means off.
bool parse_trace_flag(std::string_view raw);

// KORVANE_INPUT_TRACE, read once per process.
bool input_trace_enabled();

// The developer setting that turns on payload details in the network trace (read once per process).
bool network_payload_details_enabled();

struct TraceSwitches {
    bool input_trace = false;
    bool payload_details = false;
    bool any() const { return input_trace || payload_details; }
};

// Both switches as the process has them.
TraceSwitches trace_switches();

}  // namespace korvane::protocol
