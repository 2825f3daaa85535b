#pragma once
// `WireMessage`: the one message type of peer connections, the bulk channel, discovery datagrams and
// the payload of `Routed` envelopes. An encoded message is a tag byte followed by the fields of its
// variant (see wire_types.hpp for how a field's C++ type picks its form); it carries no length and no
// version, the frame or datagram around it delimits it.
//
// The alternatives of the variant stand in their fixed declaration order (the debug text and the
// relayable-kind bit set depend on it); each carries its tag, which is independent of that order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "protocol/wire_primitives.hpp"
#include "protocol/wire_types.hpp"

namespace korvane::protocol {

#define KORVANE_WIRE_HEAD(Name, tag)                          \
    static constexpr std::uint8_t kTag = tag;                 \
    static constexpr std::string_view kName = #Name;          \
    friend bool operator==(const Name&, const Name&) = default

struct Discovery {
    KORVANE_WIRE_HEAD(Discovery, 34);
    std::string group_id;
    std::string device_id;
    SocketAddr addr;
    std::vector<std::uint16_t> ports;
};
template <class Ar>
void wire_fields(Ar& ar, Discovery& v) {
    ar("group_id", v.group_id)("device_id", v.device_id)("addr", v.addr)("ports", v.ports);
}

struct Auth {
    KORVANE_WIRE_HEAD(Auth, 12);
    std::string group_id;
    Hash32 password_hash{};
    std::string device_id;
    std::string machine_name;
    std::uint32_t peer_count = 0;
    std::uint16_t listen_port = 0;
};
template <class Ar>
void wire_fields(Ar& ar, Auth& v) {
    ar("group_id", v.group_id)("password_hash", v.password_hash)("device_id", v.device_id)(
        "machine_name", v.machine_name)("peer_count", v.peer_count)("listen_port", v.listen_port);
}

struct AuthOk {
    KORVANE_WIRE_HEAD(AuthOk, 13);
    std::string device_id;
    std::string machine_name;
    std::string group_id;
    std::uint32_t peer_count = 0;
    std::uint16_t listen_port = 0;
};
template <class Ar>
void wire_fields(Ar& ar, AuthOk& v) {
    ar("device_id", v.device_id)("machine_name", v.machine_name)("group_id", v.group_id)("peer_count", v.peer_count)(
        "listen_port", v.listen_port);
}

struct AuthFail {
    KORVANE_WIRE_HEAD(AuthFail, 14);
    std::string device_id;
    std::string machine_name;
    std::string group_id;
};
template <class Ar>
void wire_fields(Ar& ar, AuthFail& v) {
    ar("device_id", v.device_id)("machine_name", v.machine_name)("group_id", v.group_id);
}

// The relay envelope; `payload` is the complete encoding of another message, tag included.
struct Routed {
    KORVANE_WIRE_HEAD(Routed, 40);
    std::string origin_device_id;
    std::uint64_t origin_seq = 0;
    std::optional<SocketAddr> origin_addr;
    std::uint8_t ttl = 0;
    std::optional<std::string> target_device_id;
    Bytes payload;
};
template <class Ar>
void wire_fields(Ar& ar, Routed& v) {
    ar("origin_device_id", v.origin_device_id)("origin_seq", v.origin_seq)("origin_addr", v.origin_addr)("ttl", v.ttl)(
        "target_device_id", v.target_device_id)("payload", v.payload);
}

struct MouseMove {
    KORVANE_WIRE_HEAD(MouseMove, 1);
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};
template <class Ar>
void wire_fields(Ar& ar, MouseMove& v) {
    ar("dx", v.dx)("dy", v.dy);
}

struct MousePress {
    KORVANE_WIRE_HEAD(MousePress, 2);
    std::uint8_t button = 0;
};
template <class Ar>
void wire_fields(Ar& ar, MousePress& v) {
    ar("button", v.button);
}

struct MouseRelease {
    KORVANE_WIRE_HEAD(MouseRelease, 3);
    std::uint8_t button = 0;
};
template <class Ar>
void wire_fields(Ar& ar, MouseRelease& v) {
    ar("button", v.button);
}

struct Scroll {
    KORVANE_WIRE_HEAD(Scroll, 4);
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};
template <class Ar>
void wire_fields(Ar& ar, Scroll& v) {
    ar("dx", v.dx)("dy", v.dy);
}

struct KeyPress {
    KORVANE_WIRE_HEAD(KeyPress, 5);
    std::uint32_t code = 0;
};
template <class Ar>
void wire_fields(Ar& ar, KeyPress& v) {
    ar("code", v.code, FieldDetail::KeyInput);
}

struct KeyRelease {
    KORVANE_WIRE_HEAD(KeyRelease, 6);
    std::uint32_t code = 0;
};
template <class Ar>
void wire_fields(Ar& ar, KeyRelease& v) {
    ar("code", v.code, FieldDetail::KeyInput);
}

// Declared with `source_device_id` second but written last, as a plain text (empty when absent) that
// the reader takes as optional: older peers end the message after `y`.
struct InputFocus {
    KORVANE_WIRE_HEAD(InputFocus, 7);
    std::string device_id;
    std::optional<std::string> source_device_id;
    std::int32_t x = 0;
    std::int32_t y = 0;
};
template <class Ar>
void wire_fields(Ar& ar, InputFocus& v) {
    ar("device_id", v.device_id)("x", v.x)("y", v.y);
    ar.trailing_text("source_device_id", v.source_device_id);
}

struct ClipText {
    KORVANE_WIRE_HEAD(ClipText, 15);
    std::string data;
};
template <class Ar>
void wire_fields(Ar& ar, ClipText& v) {
    ar("data", v.data, FieldDetail::UserContent);
}

struct ClipTextOffer {
    KORVANE_WIRE_HEAD(ClipTextOffer, 41);
    std::uint64_t offer_id = 0;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipTextOffer& v) {
    ar("offer_id", v.offer_id)("size", v.size)("checksum", v.checksum);
}

struct ClipTextRequest {
    KORVANE_WIRE_HEAD(ClipTextRequest, 42);
    std::uint64_t offer_id = 0;
    std::uint64_t transfer_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipTextRequest& v) {
    ar("offer_id", v.offer_id)("transfer_id", v.transfer_id);
}

struct ClipTextStart {
    KORVANE_WIRE_HEAD(ClipTextStart, 43);
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipTextStart& v) {
    ar("id", v.id)("size", v.size)("checksum", v.checksum);
}

struct ClipTextChunk {
    KORVANE_WIRE_HEAD(ClipTextChunk, 44);
    std::uint64_t id = 0;
    std::uint32_t seq = 0;
    Bytes data;
};
template <class Ar>
void wire_fields(Ar& ar, ClipTextChunk& v) {
    ar("id", v.id)("seq", v.seq)("data", v.data, FieldDetail::UserContent);
}

struct ClipTextEnd {
    KORVANE_WIRE_HEAD(ClipTextEnd, 45);
    std::uint64_t id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipTextEnd& v) {
    ar("id", v.id);
}

struct ClipFileStart {
    KORVANE_WIRE_HEAD(ClipFileStart, 16);
    std::uint64_t transfer_id = 0;
    std::uint64_t id = 0;
    std::uint64_t target_id = 0;
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFileStart& v) {
    ar("transfer_id", v.transfer_id)("id", v.id)("target_id", v.target_id)("name", v.name)("size", v.size)(
        "checksum", v.checksum);
}

struct ClipFileChunk {
    KORVANE_WIRE_HEAD(ClipFileChunk, 17);
    std::uint64_t transfer_id = 0;
    std::uint64_t id = 0;
    std::uint64_t target_id = 0;
    std::uint32_t seq = 0;
    Bytes data;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFileChunk& v) {
    ar("transfer_id", v.transfer_id)("id", v.id)("target_id", v.target_id)("seq", v.seq)(
        "data", v.data, FieldDetail::UserContent);
}

struct ClipFileEnd {
    KORVANE_WIRE_HEAD(ClipFileEnd, 18);
    std::uint64_t transfer_id = 0;
    std::uint64_t id = 0;
    std::uint64_t target_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFileEnd& v) {
    ar("transfer_id", v.transfer_id)("id", v.id)("target_id", v.target_id);
}

// Decoded when it arrives; nothing builds one to send.
struct ClipFileList {
    KORVANE_WIRE_HEAD(ClipFileList, 19);
    std::vector<std::string> files;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFileList& v) {
    ar("files", v.files);
}

struct ClipFilesOffer {
    KORVANE_WIRE_HEAD(ClipFilesOffer, 32);
    std::uint64_t batch_id = 0;
    std::vector<ClipFileEntry> files;
    bool cut = false;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFilesOffer& v) {
    ar("batch_id", v.batch_id)("files", v.files)("cut", v.cut);
}

struct ClipFilesRequest {
    KORVANE_WIRE_HEAD(ClipFilesRequest, 21);
    std::uint64_t batch_id = 0;
    std::uint64_t transfer_id = 0;
    std::optional<std::uint64_t> file_id;
    std::uint64_t target_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFilesRequest& v) {
    ar("batch_id", v.batch_id)("transfer_id", v.transfer_id)("file_id", v.file_id)("target_id", v.target_id);
}

struct ClipFilesRequestRange {
    KORVANE_WIRE_HEAD(ClipFilesRequestRange, 38);
    std::uint64_t batch_id = 0;
    std::uint64_t transfer_id = 0;
    std::optional<std::uint64_t> file_id;
    std::uint64_t target_id = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFilesRequestRange& v) {
    ar("batch_id", v.batch_id)("transfer_id", v.transfer_id)("file_id", v.file_id)("target_id", v.target_id)(
        "offset", v.offset)("length", v.length);
}

struct ClipFilesEnd {
    KORVANE_WIRE_HEAD(ClipFilesEnd, 22);
    std::uint64_t batch_id = 0;
    std::uint64_t transfer_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFilesEnd& v) {
    ar("batch_id", v.batch_id)("transfer_id", v.transfer_id);
}

struct ClipImageStart {
    KORVANE_WIRE_HEAD(ClipImageStart, 23);
    std::uint64_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipImageStart& v) {
    ar("id", v.id)("width", v.width)("height", v.height)("size", v.size)("checksum", v.checksum);
}

// `format` bytes are image format codes (1 png, 2 jpeg, 3 tiff, 4 gif, 5 dib), carried unchecked.
struct ClipImageEncodedStart {
    KORVANE_WIRE_HEAD(ClipImageEncodedStart, 35);
    std::uint64_t id = 0;
    std::uint8_t format = 0;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipImageEncodedStart& v) {
    ar("id", v.id)("format", v.format)("size", v.size)("checksum", v.checksum);
}

struct ClipImageOffer {
    KORVANE_WIRE_HEAD(ClipImageOffer, 36);
    std::uint64_t offer_id = 0;
    Bytes formats;  // one format code per byte
};
template <class Ar>
void wire_fields(Ar& ar, ClipImageOffer& v) {
    ar("offer_id", v.offer_id)("formats", v.formats);
}

struct ClipImageRequest {
    KORVANE_WIRE_HEAD(ClipImageRequest, 37);
    std::uint64_t offer_id = 0;
    std::uint64_t transfer_id = 0;
    std::uint8_t format = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipImageRequest& v) {
    ar("offer_id", v.offer_id)("transfer_id", v.transfer_id)("format", v.format);
}

struct ClipImageChunk {
    KORVANE_WIRE_HEAD(ClipImageChunk, 24);
    std::uint64_t id = 0;
    std::uint32_t seq = 0;
    Bytes data;
};
template <class Ar>
void wire_fields(Ar& ar, ClipImageChunk& v) {
    ar("id", v.id)("seq", v.seq)("data", v.data, FieldDetail::UserContent);
}

struct ClipImageEnd {
    KORVANE_WIRE_HEAD(ClipImageEnd, 25);
    std::uint64_t id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipImageEnd& v) {
    ar("id", v.id);
}

struct ScreenInfo {
    KORVANE_WIRE_HEAD(ScreenInfo, 8);
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t scale_milli = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ScreenInfo& v) {
    ar("w", v.w)("h", v.h)("x", v.x)("y", v.y)("scale_milli", v.scale_milli);
}

struct ScreenLayout {
    KORVANE_WIRE_HEAD(ScreenLayout, 26);
    std::uint64_t layout_version = 0;
    std::uint64_t layout_source_id = 0;
    std::vector<LayoutScreen> screens;
    std::vector<LayoutScreen> deleted;
    std::vector<LayoutScreen> recent;
};
template <class Ar>
void wire_fields(Ar& ar, ScreenLayout& v) {
    ar("layout_version", v.layout_version)("layout_source_id", v.layout_source_id)("screens", v.screens)(
        "deleted", v.deleted)("recent", v.recent);
}

struct ScreenShareState {
    KORVANE_WIRE_HEAD(ScreenShareState, 39);
    bool online = false;
    bool enabled = false;
    std::uint64_t enabled_version = 0;
    std::uint64_t enabled_source_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ScreenShareState& v) {
    ar("online", v.online)("enabled", v.enabled)("enabled_version", v.enabled_version)(
        "enabled_source_id", v.enabled_source_id);
}

struct InputDevices {
    KORVANE_WIRE_HEAD(InputDevices, 27);
    std::vector<InputDeviceInfo> devices;
};
template <class Ar>
void wire_fields(Ar& ar, InputDevices& v) {
    ar("devices", v.devices);
}

struct InputDevicesRequest {
    KORVANE_WIRE_HEAD(InputDevicesRequest, 11);
};
template <class Ar>
void wire_fields(Ar&, InputDevicesRequest&) {}

struct InputDeviceSharing {
    KORVANE_WIRE_HEAD(InputDeviceSharing, 28);
    std::string owner_device_id;
    std::string input_device_id;
    bool shared = false;
    std::uint64_t sharing_version = 0;
    std::uint64_t sharing_source_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, InputDeviceSharing& v) {
    ar("owner_device_id", v.owner_device_id)("input_device_id", v.input_device_id)("shared", v.shared)(
        "sharing_version", v.sharing_version)("sharing_source_id", v.sharing_source_id);
}

struct ReleaseCursor {
    KORVANE_WIRE_HEAD(ReleaseCursor, 9);
};
template <class Ar>
void wire_fields(Ar&, ReleaseCursor&) {}

struct Heartbeat {
    KORVANE_WIRE_HEAD(Heartbeat, 10);
};
template <class Ar>
void wire_fields(Ar&, Heartbeat&) {}

struct BulkAuth {
    KORVANE_WIRE_HEAD(BulkAuth, 29);
    std::string group_id;
    Hash32 password_hash{};
    std::string device_id;
};
template <class Ar>
void wire_fields(Ar& ar, BulkAuth& v) {
    ar("group_id", v.group_id)("password_hash", v.password_hash)("device_id", v.device_id);
}

struct BulkAuthOk {
    KORVANE_WIRE_HEAD(BulkAuthOk, 30);
    std::string device_id;
    std::string group_id;
};
template <class Ar>
void wire_fields(Ar& ar, BulkAuthOk& v) {
    ar("device_id", v.device_id)("group_id", v.group_id);
}

struct ClipFilesCancel {
    KORVANE_WIRE_HEAD(ClipFilesCancel, 31);
    std::uint64_t batch_id = 0;
    std::uint64_t transfer_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFilesCancel& v) {
    ar("batch_id", v.batch_id)("transfer_id", v.transfer_id);
}

struct ClipFilesMoved {
    KORVANE_WIRE_HEAD(ClipFilesMoved, 33);
    std::uint64_t batch_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ClipFilesMoved& v) {
    ar("batch_id", v.batch_id);
}

struct ScreenshotRequest {
    KORVANE_WIRE_HEAD(ScreenshotRequest, 46);
    std::uint64_t request_id = 0;
};
template <class Ar>
void wire_fields(Ar& ar, ScreenshotRequest& v) {
    ar("request_id", v.request_id);
}

#undef KORVANE_WIRE_HEAD

using WireMessage = std::variant<Discovery, Auth, AuthOk, AuthFail, Routed, MouseMove, MousePress, MouseRelease, Scroll,
                                 KeyPress, KeyRelease, InputFocus, ClipText, ClipTextOffer, ClipTextRequest,
                                 ClipTextStart, ClipTextChunk, ClipTextEnd, ClipFileStart, ClipFileChunk, ClipFileEnd,
                                 ClipFileList, ClipFilesOffer, ClipFilesRequest, ClipFilesRequestRange, ClipFilesEnd,
                                 ClipImageStart, ClipImageEncodedStart, ClipImageOffer, ClipImageRequest,
                                 ClipImageChunk, ClipImageEnd, ScreenInfo, ScreenLayout, ScreenShareState, InputDevices,
                                 InputDevicesRequest, InputDeviceSharing, ReleaseCursor, Heartbeat, BulkAuth,
                                 BulkAuthOk, ClipFilesCancel, ClipFilesMoved, ScreenshotRequest>;

inline constexpr std::size_t kWireVariantCount = std::variant_size_v<WireMessage>;

namespace detail {
template <class T, class V>
struct index_of;
template <class T, class... Ts>
struct index_of<T, std::variant<Ts...>> {
    static constexpr std::size_t value = [] {
        constexpr bool match[] = {std::is_same_v<T, Ts>...};
        for (std::size_t i = 0; i < sizeof...(Ts); ++i)
            if (match[i]) return i;
        return sizeof...(Ts);
    }();
};
}  // namespace detail

// The position of a variant in the declaration order.
template <class T>
inline constexpr std::size_t variant_index = detail::index_of<T, WireMessage>::value;

template <class T>
constexpr bool holds(const WireMessage& m) {
    return std::holds_alternative<T>(m);
}

// A `Routed` nested in the payload of another is unwrapped by classification and delivery, one level
// at a time. Deeper nesting than this many envelopes is not decodable, so a peer cannot make a relay
// recurse without bound.
inline constexpr int kMaxRoutedDepth = 2;

std::uint8_t message_tag(const WireMessage& m);

// The exact number of bytes that message_encode yields.
std::size_t message_encoded_size(const WireMessage& m);
// The encoding in a new buffer, sized exactly before it is filled. Never fails.
Bytes message_encode(const WireMessage& m);
// Appends the encoding to `out` (one growth of the buffer).
void message_encode_into(const WireMessage& m, Bytes& out);
// Reads one message from the front of `bytes`; bytes after its last field are ignored. Nothing for
// an empty input, an unassigned tag, or a field that fails its check.
std::optional<WireMessage> message_decode(ByteSpan bytes);

// A list of screens as it travels in `ScreenLayout`.
std::optional<std::vector<LayoutScreen>> read_screen_list(ByteSpan in, std::size_t& pos);
void write_screen_list(Bytes& out, const std::vector<LayoutScreen>& screens);

}  // namespace korvane::protocol
