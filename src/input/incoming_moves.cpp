#include "input/incoming_moves.hpp"

#include "logging.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::input {

namespace {

constexpr std::string_view kCoalesceTarget = "korvane::runtime_common";

}  // namespace

std::string format_optional_frame(const std::optional<std::uint32_t>& frame) {
    return frame ? std::to_string(*frame) : std::string("-");
}

bool same_input_source(const net::IncomingMessage& a, const net::IncomingMessage& b) {
    if (a.device_id && b.device_id) return *a.device_id == *b.device_id;
    return a.addr == b.addr;
}

void incoming_coalesce(std::string_view stage, const net::IncomingMessage& dropped, const net::IncomingMessage& kept,
                       bool input_trace) {
    if (!input_trace || !logging::enabled(logging::Level::Info, kCoalesceTarget)) return;
    const auto* d = std::get_if<protocol::MouseMove>(&dropped.message);
    const auto* k = std::get_if<protocol::MouseMove>(&kept.message);
    if (!d || !k) return;
    logging::info(kCoalesceTarget,
                  "[input:incoming:coalesce] addr={} device={} source={} dropped_frame={} dropped=MouseMove({}, {}) "
                  "kept_frame={} kept=MouseMove({}, {})",
                  dropped.addr.to_string(), protocol::log_safe(dropped.device_id.value_or("-")), stage,
                  format_optional_frame(dropped.frame), d->dx, d->dy, format_optional_frame(kept.frame), k->dx, k->dy);
}

}  // namespace korvane::input
