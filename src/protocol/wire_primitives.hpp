#pragma once
// The field forms of the peer protocol's own compact encoding (not the stored-record encoding): raw
// bytes, bools, LEB128 varints, zigzag integers, length-prefixed texts and byte strings, option flags
// and socket addresses.
//
// Readers take the input and a read position that they advance; they yield the value, or nothing when
// the field fails its check (a failed read leaves the position unspecified: the whole message is then
// dropped). Writers append to a byte buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/socket_addr.hpp"

namespace korvane::protocol {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
// A 32-byte group key as it travels: no length on the wire.
using Hash32 = std::array<std::uint8_t, 32>;

inline constexpr std::uint8_t kAddrFamilyV4 = 4;
inline constexpr std::uint8_t kAddrFamilyV6 = 6;

// Lengths and counts above this travel saturated; the content is still written whole.
inline constexpr std::uint64_t kMaxWireLength = 0xFFFF'FFFFu;

constexpr std::uint32_t zigzag_encode(std::int32_t n) {
    return (static_cast<std::uint32_t>(n) << 1) ^ static_cast<std::uint32_t>(n >> 31);
}
constexpr std::int32_t zigzag_decode(std::uint32_t v) {
    return static_cast<std::int32_t>((v >> 1) ^ (0u - (v & 1u)));
}

// Bytes that the shortest LEB128 form of `v` takes.
constexpr std::size_t varint_size(std::uint64_t v) {
    std::size_t n = 1;
    while (v > 0x7F) {
        v >>= 7;
        ++n;
    }
    return n;
}
// The one LEB128 reader, for message fields and the frame header alike. It reads at most as many
// bytes as T needs (5 for 32 bits, 10 for 64). Bits of the last byte beyond the width of T are
// dropped from the value and reported in `overflow`: message fields ignore them, as peers rely on;
// the frame header takes them as an invalid length.
enum class VarintEnd : std::uint8_t { Complete, Incomplete, TooLong };

template <class T>
struct VarintRead {
    VarintEnd end = VarintEnd::Incomplete;
    T value = 0;
    std::size_t used = 0;
    bool overflow = false;
};

template <class T>
constexpr VarintRead<T> read_leb128(ByteSpan in) {
    constexpr std::size_t kBits = sizeof(T) * 8;
    constexpr std::size_t kMaxBytes = (kBits + 6) / 7;
    VarintRead<T> r;
    for (std::size_t i = 0; i < kMaxBytes; ++i) {
        if (i >= in.size()) return r;
        const std::uint8_t b = in[i];
        const unsigned shift = static_cast<unsigned>(7 * i);
        r.value |= static_cast<T>(static_cast<T>(b & 0x7F) << shift);
        if (i + 1 == kMaxBytes && (b & 0x7F) >> (kBits - shift) != 0) r.overflow = true;
        if ((b & 0x80) == 0) {
            r.end = VarintEnd::Complete;
            r.used = i + 1;
            return r;
        }
    }
    r.end = VarintEnd::TooLong;
    r.used = kMaxBytes;
    return r;
}

constexpr std::uint32_t saturated_length(std::size_t n) {
    return n > kMaxWireLength ? static_cast<std::uint32_t>(kMaxWireLength) : static_cast<std::uint32_t>(n);
}

std::optional<std::uint8_t> read_byte(ByteSpan in, std::size_t& pos);
std::optional<bool> read_bool(ByteSpan in, std::size_t& pos);
std::optional<std::uint32_t> read_varint_u32(ByteSpan in, std::size_t& pos);
std::optional<std::uint64_t> read_varint_u64(ByteSpan in, std::size_t& pos);
std::optional<std::uint16_t> read_u16(ByteSpan in, std::size_t& pos);
std::optional<std::int32_t> read_zigzag_i32(ByteSpan in, std::size_t& pos);
std::optional<std::uint32_t> read_length(ByteSpan in, std::size_t& pos);
// The bytes of a length-prefixed field, still inside `in`; the position moves past them.
std::optional<ByteSpan> read_length_prefixed(ByteSpan in, std::size_t& pos);
std::optional<std::string> read_string(ByteSpan in, std::size_t& pos);
std::optional<Bytes> read_bytes(ByteSpan in, std::size_t& pos);
std::optional<Hash32> read_hash32(ByteSpan in, std::size_t& pos);
// The option flag alone: false for absent, true for present; nothing for a flag other than 0 and 1.
std::optional<bool> read_option_flag(ByteSpan in, std::size_t& pos);
std::optional<std::optional<std::string>> read_optional_string(ByteSpan in, std::size_t& pos);
std::optional<std::optional<std::uint64_t>> read_optional_u64(ByteSpan in, std::size_t& pos);
std::optional<SocketAddr> read_socket_addr(ByteSpan in, std::size_t& pos);

void write_byte(Bytes& out, std::uint8_t v);
void write_varint_u32(Bytes& out, std::uint32_t v);
void write_varint_u64(Bytes& out, std::uint64_t v);
void write_zigzag_i32(Bytes& out, std::int32_t v);
void write_length(Bytes& out, std::size_t n);
// Length, then the bytes.
void write_bytes(Bytes& out, ByteSpan data);
void write_bytes(Bytes& out, std::string_view text);
void write_hash32(Bytes& out, const Hash32& h);
// opt(text).
void write_optional_bytes(Bytes& out, const std::optional<std::string>& text);
void write_optional_u64(Bytes& out, const std::optional<std::uint64_t>& v);
void write_socket_addr(Bytes& out, const SocketAddr& a);

inline std::size_t socket_addr_size(const SocketAddr& a) {
    return 1 + (a.is_v4() ? 4 : 16) + varint_size(a.port);
}

}  // namespace korvane::protocol
