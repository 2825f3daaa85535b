#pragma once
// The texts that describe messages in log lines: kind names, the debug form, payload details for the
// network trace, the short transfer ids of queue and routing lines, and frame sizes.
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/frame_stats.hpp"
#include "protocol/wire_message.hpp"

namespace korvane::protocol {

// The variant name: "MouseMove", "ClipFileChunk", "Routed", ...
std::string_view message_kind_name(const WireMessage& m);

// "png", "jpeg", "tiff", "gif", "dib"; "unknown" for any other code.
std::string_view image_format_name(std::uint8_t format);

// The debug form: the variant name, then its fields in declaration order inside braces
// ("MouseMove { dx: 100, dy: -1 }", "Heartbeat"). Group keys are never shown, copied content shows
// only its size, and key codes show only when `show_key_codes` (the input trace switch) is on.
std::string format_wire_message(const WireMessage& m, bool show_key_codes);
// With the key codes shown exactly while input tracing is on.
std::string format_wire_message(const WireMessage& m);

// One line for an input trace: "MouseMove dx=3 dy=-2", "KeyPress code=4", "InputFocus device=b
// source=- x=1 y=2" for the input messages, the debug form for every other. It shows key codes, so
// only input traces use it.
std::string format_message_summary(const WireMessage& m);

// The per-kind detail of a trace record ("dx=3 dy=-2"); empty for kinds without one.
std::string payload_detail(const WireMessage& m);

// The ids of a clipboard transfer message ("batch=7 transfer=9"); empty for every other kind.
std::string transfer_summary(const WireMessage& m);

// "plain_bytes={} encrypted_bytes={} payload_bytes={} wire_bytes={}".
std::string frame_stats_text(const FrameStats& s);

// Peer-supplied text made safe for one log line: control characters are escaped.
std::string log_safe(std::string_view text);

}  // namespace korvane::protocol
