#pragma once
// The network trace: one line per message at each stage of its way (queued, written, read, delivered),
// written only while input tracing or the developer payload-detail setting is on.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/frame_stats.hpp"
#include "protocol/trace_switches.hpp"
#include "protocol/wire_message.hpp"
#include "util/socket_addr.hpp"

namespace korvane::protocol {

inline constexpr std::string_view kTraceLogTarget = "korvane::net";
// The one stage that is recorded whatever the switches say: realtime input lost for want of a peer.
inline constexpr std::string_view kStageEnqueueMissingPeer = "enqueue_missing_peer";

struct TraceRecord {
    std::string_view stage;  // "enqueue", "write", "recv", "deliver", "bulk_write", ...
    SocketAddr addr;
    std::optional<std::uint32_t> frame;  // "-" when absent
    const WireMessage* message = nullptr;
    std::uint64_t stage_us = 0;
    std::string_view extra;  // appended after a blank when not empty
    std::optional<FrameStats> frame_stats;  // appended after the extra text when known
};

// "[input:net:{stage}] addr={} frame={} class={} msg={kind}[ {detail}] stage_us={} detail_log={}[ {extra}][ {stats}]".
std::string trace_line(const TraceRecord& r, bool detail_log);

// Writes the record when a switch is on (or for the missing-peer stage): at warning level while payload
// details are on, else at info. `start` is when the stage began. Callers that build an expensive
// extra text check trace_switches().any() first.
void write_trace_record(const TraceSwitches& switches, std::string_view stage, const SocketAddr& addr,
                        std::optional<std::uint32_t> frame, const WireMessage& message,
                        std::chrono::steady_clock::time_point start, std::string_view extra = {},
                        const std::optional<FrameStats>& frame_stats = std::nullopt);
// With the process's switches.
void write_trace_record(std::string_view stage, const SocketAddr& addr, std::optional<std::uint32_t> frame,
                        const WireMessage& message, std::chrono::steady_clock::time_point start,
                        std::string_view extra = {}, const std::optional<FrameStats>& frame_stats = std::nullopt);

}  // namespace korvane::protocol
