#include "protocol/trace_switches.hpp"

#include <cstdlib>
#include <string>

#include "util/utf8.hpp"

#include "config/developer_config.hpp"

namespace korvane::protocol {

bool parse_trace_flag(std::string_view raw) {
    if (!valid_utf8(raw)) return false;
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = raw.find_first_not_of(blanks);
    if (first == std::string_view::npos) return false;
    raw = raw.substr(first, raw.find_last_not_of(blanks) - first + 1);
    std::string v(raw);
    for (char& c : v)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

bool input_trace_enabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("KORVANE_INPUT_TRACE");
        return v != nullptr && parse_trace_flag(v);
    }();
    return enabled;
}

bool network_payload_details_enabled() {
    return config::developer_network_payload_details();
}

TraceSwitches trace_switches() {
    static const TraceSwitches switches{input_trace_enabled(), network_payload_details_enabled()};
    return switches;
}

}  // namespace korvane::protocol
