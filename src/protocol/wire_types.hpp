#pragma once
// The compound records that travel inside peer messages. Header-only on purpose: the stored records of
// the shared code (the input-device list of the status file) use `InputDeviceInfo` too, and they do not
// link the engine.
//
// Every record describes its fields once, in wire order, with an ADL-found
//     template <class Ar> void wire_fields(Ar& ar, T& v) { ar("a", v.a)("b", v.b); }
// which the sizer, the encoder, the decoder and the debug text all walk, so they cannot drift apart.
// The C++ type of a field selects its wire form: std::uint8_t byte, bool bool, std::uint16_t vint16,
// std::uint32_t vint32, std::uint64_t vint64, std::int32_t zz32, std::string text, Bytes bytes,
// Hash32 hash32, std::optional opt, std::vector list, SocketAddr addr, a one-byte enum its code,
// std::variant a one-byte alternative index followed by the alternative's fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/wire_primitives.hpp"
#include "record/codec.hpp"
#include "util/socket_addr.hpp"

namespace korvane::protocol {

// How the debug text may show a field. The wire ignores it.
enum class FieldDetail : std::uint8_t {
    Plain,
    // What the user copied: shown by its size only (it may be a copied password, and megabytes long).
    UserContent,
    // A key code: shown only while input tracing is on, so typed passwords stay out of the logs.
    KeyInput,
};

// Enums that travel as one byte; the decoder rejects codes at or above the count.
template <class E>
inline constexpr std::uint8_t wire_enum_count = 0;

enum class ClipFileKind : std::uint8_t { File = 0, Directory = 1 };
template <>
inline constexpr std::uint8_t wire_enum_count<ClipFileKind> = 2;
constexpr std::string_view wire_enum_name(ClipFileKind k) { return k == ClipFileKind::File ? "File" : "Directory"; }

enum class InputDeviceKind : std::uint8_t { Keyboard = 0, Mouse = 1 };
template <>
inline constexpr std::uint8_t wire_enum_count<InputDeviceKind> = 2;
constexpr std::string_view wire_enum_name(InputDeviceKind k) { return k == InputDeviceKind::Keyboard ? "Keyboard" : "Mouse"; }

// Whose screen a `LayoutScreen` is: the sending machine itself, or a peer it knows.
struct ScreenOwnerLocal {
    static constexpr std::string_view kName = "Local";
    friend bool operator==(const ScreenOwnerLocal&, const ScreenOwnerLocal&) = default;
};
template <class Ar>
void wire_fields(Ar&, ScreenOwnerLocal&) {}

struct ScreenOwnerPeer {
    static constexpr std::string_view kName = "Peer";
    std::string device_id;
    SocketAddr addr;
    friend bool operator==(const ScreenOwnerPeer&, const ScreenOwnerPeer&) = default;
};
template <class Ar>
void wire_fields(Ar& ar, ScreenOwnerPeer& v) {
    ar("device_id", v.device_id)("addr", v.addr);
}

using ScreenOwner = std::variant<ScreenOwnerLocal, ScreenOwnerPeer>;

// One screen of a `ScreenLayout` message: a stored screen node without its geometry stamp.
struct LayoutScreen {
    static constexpr std::string_view kName = "LayoutScreen";
    ScreenOwner id;
    std::optional<std::string> device_id;
    std::string label;
    bool online = false;
    bool enabled = false;
    std::uint64_t enabled_version = 0;
    std::uint64_t enabled_source_id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t scale_milli = 0;
    friend bool operator==(const LayoutScreen&, const LayoutScreen&) = default;
};
template <class Ar>
void wire_fields(Ar& ar, LayoutScreen& v) {
    ar("id", v.id)("device_id", v.device_id)("label", v.label)("online", v.online)("enabled", v.enabled)(
        "enabled_version", v.enabled_version)("enabled_source_id", v.enabled_source_id)("x", v.x)("y", v.y)(
        "w", v.w)("h", v.h)("scale_milli", v.scale_milli);
}

// One entry of an offered file tree; what the ids and the checksum mean is the clipboard code's.
struct ClipFileEntry {
    static constexpr std::string_view kName = "ClipFileEntry";
    std::uint64_t id = 0;
    ClipFileKind kind = ClipFileKind::File;
    std::optional<std::uint64_t> parent_id;
    std::string name;
    std::string relative_path;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
    friend bool operator==(const ClipFileEntry&, const ClipFileEntry&) = default;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFileEntry& v) {
    ar("id", v.id)("kind", v.kind)("parent_id", v.parent_id)("name", v.name)("relative_path", v.relative_path)(
        "size", v.size)("checksum", v.checksum);
}

inline std::vector<ClipFileEntry> clone_file_entries(const std::vector<ClipFileEntry>& entries) { return entries; }

// One keyboard or mouse of a machine.
struct InputDeviceInfo {
    static constexpr std::string_view kName = "InputDeviceInfo";
    std::string id;
    std::string name;
    InputDeviceKind kind = InputDeviceKind::Keyboard;
    bool shared = false;
    friend bool operator==(const InputDeviceInfo&, const InputDeviceInfo&) = default;
};
template <class Ar>
void wire_fields(Ar& ar, InputDeviceInfo& v) {
    ar("id", v.id)("name", v.name)("kind", v.kind)("shared", v.shared);
}
// The stored form (input-device preferences, status file): the same fields, the kind as a u32 index.
template <class Ar>
void record_fields(Ar& ar, InputDeviceInfo& v) {
    ar(v.id, v.name, v.kind, v.shared);
}

}  // namespace korvane::protocol

template <>
inline constexpr std::uint32_t korvane::record::enum_count<korvane::protocol::InputDeviceKind> = 2;
