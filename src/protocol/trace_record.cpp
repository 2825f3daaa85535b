#include "protocol/trace_record.hpp"

#include <fmt/format.h>

#include "logging.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::protocol {

std::string trace_line(const TraceRecord& r, bool detail_log) {
    std::string out;
    auto it = std::back_inserter(out);
    fmt::format_to(it, "[input:net:{}] addr={} frame=", r.stage, r.addr.to_string());
    if (r.frame) fmt::format_to(it, "{}", *r.frame);
    else out += '-';
    if (r.message) {
        fmt::format_to(it, " class={} msg={}", traffic_class_name(traffic_class(*r.message)),
                       message_kind_name(*r.message));
        if (auto detail = payload_detail(*r.message); !detail.empty()) fmt::format_to(it, " {}", detail);
    }
    fmt::format_to(it, " stage_us={} detail_log={}", r.stage_us, detail_log);
    if (!r.extra.empty()) fmt::format_to(it, " {}", r.extra);
    if (r.frame_stats) fmt::format_to(it, " {}", frame_stats_text(*r.frame_stats));
    return out;
}

void write_trace_record(const TraceSwitches& switches, std::string_view stage, const SocketAddr& addr,
                        std::optional<std::uint32_t> frame, const WireMessage& message,
                        std::chrono::steady_clock::time_point start, std::string_view extra,
                        const std::optional<FrameStats>& frame_stats) {
    if (!switches.any() && stage != kStageEnqueueMissingPeer) return;
    const auto level = switches.payload_details ? logging::Level::Warn : logging::Level::Info;
    if (!logging::enabled(level, kTraceLogTarget)) return;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    TraceRecord r{stage, addr, frame, &message, us > 0 ? static_cast<std::uint64_t>(us) : 0, extra, frame_stats};
    logging::write(level, kTraceLogTarget, trace_line(r, switches.payload_details));
}

void write_trace_record(std::string_view stage, const SocketAddr& addr, std::optional<std::uint32_t> frame,
                        const WireMessage& message, std::chrono::steady_clock::time_point start,
                        std::string_view extra, const std::optional<FrameStats>& frame_stats) {
    write_trace_record(trace_switches(), stage, addr, frame, message, start, extra, frame_stats);
}

}  // namespace korvane::protocol
