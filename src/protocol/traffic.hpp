#pragma once
// How outbound queues and relays sort messages: the traffic class (the writer's priority), realtime
// input, bulk transfers (the long write time-out and the clipboard-activity rule) and the kinds that may
// be flooded without a target.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string_view>

#include "protocol/wire_message.hpp"

namespace korvane::protocol {

enum class TrafficClass : std::uint8_t { RealtimeInput, Control, DeferredControl, LowPriorityData };

std::string_view traffic_class_name(TrafficClass c);

// A `ClipText` longer than this travels as low-priority data.
inline constexpr std::size_t kInlineClipTextLimit = 524'288;

// The class of the message; a `Routed` whose payload decodes takes the class of what it carries
// (nested envelopes unwrapped the same way), one whose payload does not decode is Control.
TrafficClass traffic_class(const WireMessage& m);

// The seven input messages, and a `Routed` whose payload decodes to one of them (one envelope only).
bool is_realtime_input(const WireMessage& m);

// The starts, chunks and ends of text, file and image transfers and a long `ClipText`, judged through
// envelopes like traffic_class: the low-priority set without `ClipFilesEnd`.
bool is_bulk_transfer_message(const WireMessage& m);

// The kinds that may travel without a target, as a bit set over the declaration order.
inline constexpr std::uint64_t kRelayableKinds =
    (1ULL << variant_index<ClipText>) | (1ULL << variant_index<ClipTextOffer>) |
    (1ULL << variant_index<ClipFilesOffer>) | (1ULL << variant_index<ClipImageOffer>) |
    (1ULL << variant_index<ScreenInfo>) | (1ULL << variant_index<ScreenLayout>) |
    (1ULL << variant_index<ScreenShareState>) | (1ULL << variant_index<InputDevices>) |
    (1ULL << variant_index<InputDevicesRequest>) | (1ULL << variant_index<InputDeviceSharing>) |
    (1ULL << variant_index<ScreenshotRequest>);
static_assert(kRelayableKinds == 0x103F10403000ULL);

// By the message's own kind; a `Routed` is never relayable itself.
bool is_relayable(const WireMessage& m);

// The 22 clipboard kinds that the clipboard worker handles: the text, file, files and image messages
// from `ClipText` to `ClipImageEnd`, `ClipFilesCancel` and `ClipFilesMoved`; not `ScreenshotRequest`.
inline constexpr std::uint64_t kClipboardKinds =
    (((1ULL << (variant_index<ClipImageEnd> + 1)) - 1) & ~((1ULL << variant_index<ClipText>) - 1)) |
    (1ULL << variant_index<ClipFilesCancel>) | (1ULL << variant_index<ClipFilesMoved>);
static_assert(std::popcount(kClipboardKinds) == 22);

// By the message's own kind, as for relaying.
bool is_clipboard_message(const WireMessage& m);

// For a `Routed`, its decoded payload; nothing for every other variant and for an undecodable payload.
std::optional<WireMessage> routed_payload_message(const WireMessage& m);

// The position of the first message of the class, in the order of the range.
template <std::ranges::input_range R>
std::optional<std::size_t> first_index_of_class(const R& messages, TrafficClass c) {
    std::size_t i = 0;
    for (const WireMessage& m : messages) {
        if (traffic_class(m) == c) return i;
        ++i;
    }
    return std::nullopt;
}

}  // namespace korvane::protocol
