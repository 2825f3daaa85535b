#include "protocol/traffic.hpp"

namespace korvane::protocol {

namespace {

// The innermost message of a chain of envelopes, and whether the chain ended at an envelope whose
// payload does not decode. The decoder keeps chains within kMaxRoutedDepth, so this loop is short.
struct Unwrapped {
    std::optional<WireMessage> inner;  // none: `m` itself is not an envelope
    bool stuck = false;                // an envelope on the way had an undecodable payload
};

Unwrapped unwrap(const WireMessage& m) {
    Unwrapped u;
    const WireMessage* cur = &m;
    while (const auto* r = std::get_if<Routed>(cur)) {
        auto next = message_decode(r->payload);
        if (!next) {
            u.stuck = true;
            return u;
        }
        u.inner = std::move(next);
        cur = &*u.inner;
    }
    return u;
}

bool is_plain_realtime_input(const WireMessage& m) {
    return holds<MouseMove>(m) || holds<MousePress>(m) || holds<MouseRelease>(m) || holds<Scroll>(m) ||
           holds<KeyPress>(m) || holds<KeyRelease>(m) || holds<InputFocus>(m);
}

bool is_long_clip_text(const WireMessage& m) {
    const auto* t = std::get_if<ClipText>(&m);
    return t && t->data.size() > kInlineClipTextLimit;
}

bool is_plain_bulk_transfer(const WireMessage& m) {
    return holds<ClipTextStart>(m) || holds<ClipTextChunk>(m) || holds<ClipTextEnd>(m) || holds<ClipFileStart>(m) ||
           holds<ClipFileChunk>(m) || holds<ClipFileEnd>(m) || holds<ClipImageStart>(m) ||
           holds<ClipImageEncodedStart>(m) || holds<ClipImageChunk>(m) || holds<ClipImageEnd>(m) ||
           is_long_clip_text(m);
}

bool is_deferred_control(const WireMessage& m) {
    return holds<ClipText>(m) || holds<ClipTextOffer>(m) || holds<ClipTextRequest>(m) || holds<ClipFileList>(m) ||
           holds<ClipFilesOffer>(m) || holds<ClipFilesRequest>(m) || holds<ClipFilesRequestRange>(m) ||
           holds<ClipImageOffer>(m) || holds<ClipImageRequest>(m) || holds<ClipFilesCancel>(m) ||
           holds<ClipFilesMoved>(m);
}

TrafficClass plain_class(const WireMessage& m) {
    if (is_plain_realtime_input(m)) return TrafficClass::RealtimeInput;
    if (is_plain_bulk_transfer(m) || holds<ClipFilesEnd>(m)) return TrafficClass::LowPriorityData;
    if (is_deferred_control(m)) return TrafficClass::DeferredControl;
    return TrafficClass::Control;
}

}  // namespace

std::string_view traffic_class_name(TrafficClass c) {
    switch (c) {
        case TrafficClass::RealtimeInput: return "RealtimeInput";
        case TrafficClass::Control: return "Control";
        case TrafficClass::DeferredControl: return "DeferredControl";
        case TrafficClass::LowPriorityData: return "LowPriorityData";
    }
    return "Control";
}

TrafficClass traffic_class(const WireMessage& m) {
    if (!holds<Routed>(m)) return plain_class(m);
    auto u = unwrap(m);
    return u.stuck ? TrafficClass::Control : plain_class(*u.inner);
}

bool is_realtime_input(const WireMessage& m) {
    if (is_plain_realtime_input(m)) return true;
    auto inner = routed_payload_message(m);
    return inner && is_plain_realtime_input(*inner);
}

bool is_bulk_transfer_message(const WireMessage& m) {
    if (!holds<Routed>(m)) return is_plain_bulk_transfer(m);
    auto u = unwrap(m);
    return !u.stuck && is_plain_bulk_transfer(*u.inner);
}

bool is_relayable(const WireMessage& m) { return (kRelayableKinds >> m.index()) & 1u; }

bool is_clipboard_message(const WireMessage& m) { return (kClipboardKinds >> m.index()) & 1u; }

std::optional<WireMessage> routed_payload_message(const WireMessage& m) {
    const auto* r = std::get_if<Routed>(&m);
    if (!r) return std::nullopt;
    return message_decode(r->payload);
}

}  // namespace korvane::protocol
