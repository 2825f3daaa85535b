#include "protocol/wire_primitives.hpp"

#include <cstring>

#include "util/utf8.hpp"

namespace korvane::protocol {

namespace {

template <class T>
std::optional<T> read_varint(ByteSpan in, std::size_t& pos) {
    if (pos > in.size()) return std::nullopt;
    const auto r = read_leb128<T>(in.subspan(pos));
    if (r.end != VarintEnd::Complete) return std::nullopt;
    pos += r.used;
    return r.value;
}

template <class T>
void write_varint(Bytes& out, T v) {
    while (v > 0x7F) {
        out.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::optional<std::uint8_t> read_byte(ByteSpan in, std::size_t& pos) {
    if (pos >= in.size()) return std::nullopt;
    return in[pos++];
}

std::optional<bool> read_bool(ByteSpan in, std::size_t& pos) {
    auto b = read_byte(in, pos);
    if (!b || *b > 1) return std::nullopt;
    return *b == 1;
}

std::optional<std::uint32_t> read_varint_u32(ByteSpan in, std::size_t& pos) {
    return read_varint<std::uint32_t>(in, pos);
}

std::optional<std::uint64_t> read_varint_u64(ByteSpan in, std::size_t& pos) {
    return read_varint<std::uint64_t>(in, pos);
}

std::optional<std::uint16_t> read_u16(ByteSpan in, std::size_t& pos) {
    auto v = read_varint_u32(in, pos);
    if (!v || *v > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::optional<std::int32_t> read_zigzag_i32(ByteSpan in, std::size_t& pos) {
    auto v = read_varint_u32(in, pos);
    if (!v) return std::nullopt;
    return zigzag_decode(*v);
}

std::optional<std::uint32_t> read_length(ByteSpan in, std::size_t& pos) { return read_varint_u32(in, pos); }

std::optional<ByteSpan> read_length_prefixed(ByteSpan in, std::size_t& pos) {
    auto n = read_length(in, pos);
    if (!n || pos > in.size() || *n > in.size() - pos) return std::nullopt;
    ByteSpan data = in.subspan(pos, *n);
    pos += *n;
    return data;
}

std::optional<std::string> read_string(ByteSpan in, std::size_t& pos) {
    auto data = read_length_prefixed(in, pos);
    if (!data || !valid_utf8(data->data(), data->size())) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data->data()), data->size());
}

std::optional<Bytes> read_bytes(ByteSpan in, std::size_t& pos) {
    auto data = read_length_prefixed(in, pos);
    if (!data) return std::nullopt;
    return Bytes(data->begin(), data->end());
}

std::optional<Hash32> read_hash32(ByteSpan in, std::size_t& pos) {
    if (pos > in.size() || in.size() - pos < 32) return std::nullopt;
    Hash32 h;
    std::memcpy(h.data(), in.data() + pos, 32);
    pos += 32;
    return h;
}

std::optional<bool> read_option_flag(ByteSpan in, std::size_t& pos) { return read_bool(in, pos); }

std::optional<std::optional<std::string>> read_optional_string(ByteSpan in, std::size_t& pos) {
    auto present = read_option_flag(in, pos);
    if (!present) return std::nullopt;
    if (!*present) return std::optional<std::string>{};
    auto s = read_string(in, pos);
    if (!s) return std::nullopt;
    return std::optional<std::string>(std::move(*s));
}

std::optional<std::optional<std::uint64_t>> read_optional_u64(ByteSpan in, std::size_t& pos) {
    auto present = read_option_flag(in, pos);
    if (!present) return std::nullopt;
    if (!*present) return std::optional<std::uint64_t>{};
    auto v = read_varint_u64(in, pos);
    if (!v) return std::nullopt;
    return std::optional<std::uint64_t>(*v);
}

std::optional<SocketAddr> read_socket_addr(ByteSpan in, std::size_t& pos) {
    auto family = read_byte(in, pos);
    if (!family || (*family != kAddrFamilyV4 && *family != kAddrFamilyV6)) return std::nullopt;
    const std::size_t n = *family == kAddrFamilyV4 ? 4 : 16;
    if (pos > in.size() || in.size() - pos < n) return std::nullopt;
    SocketAddr a;
    a.family = *family == kAddrFamilyV4 ? SocketAddr::Family::V4 : SocketAddr::Family::V6;
    std::memcpy(a.ip.data(), in.data() + pos, n);
    pos += n;
    auto port = read_u16(in, pos);
    if (!port) return std::nullopt;
    a.port = *port;
    return a;
}

void write_byte(Bytes& out, std::uint8_t v) { out.push_back(v); }
void write_varint_u32(Bytes& out, std::uint32_t v) { write_varint(out, v); }
void write_varint_u64(Bytes& out, std::uint64_t v) { write_varint(out, v); }
void write_zigzag_i32(Bytes& out, std::int32_t v) { write_varint_u32(out, zigzag_encode(v)); }
void write_length(Bytes& out, std::size_t n) { write_varint_u32(out, saturated_length(n)); }

void write_bytes(Bytes& out, ByteSpan data) {
    write_length(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

void write_bytes(Bytes& out, std::string_view text) {
    write_bytes(out, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void write_hash32(Bytes& out, const Hash32& h) { out.insert(out.end(), h.begin(), h.end()); }

void write_optional_bytes(Bytes& out, const std::optional<std::string>& text) {
    write_byte(out, text ? 1 : 0);
    if (text) write_bytes(out, std::string_view(*text));
}

void write_optional_u64(Bytes& out, const std::optional<std::uint64_t>& v) {
    write_byte(out, v ? 1 : 0);
    if (v) write_varint_u64(out, *v);
}

void write_socket_addr(Bytes& out, const SocketAddr& a) {
    write_byte(out, a.is_v4() ? kAddrFamilyV4 : kAddrFamilyV6);
    out.insert(out.end(), a.ip.begin(), a.ip.begin() + (a.is_v4() ? 4 : 16));
    write_varint_u32(out, a.port);
}

}  // namespace korvane::protocol
