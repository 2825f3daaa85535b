#pragma once
// The walkers over the one field description of each wire record (wire_fields): Sizer counts the
// exact encoded size, Writer appends the encoding, Reader decodes with the checks of each form.
// Only the protocol's own sources include this.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/wire_primitives.hpp"
#include "protocol/wire_types.hpp"
#include "record/codec.hpp"

namespace korvane::protocol::wire {

// However many elements a count claims, the decoder reserves room only for as many as the bytes left
// can hold (each takes at least its shortest encoding), once, before they arrive. A list therefore
// never grows past its reservation: growth by doubling would leave the list's memory up to twice what
// it holds, over a hundred times the bytes that carried it, for anyone able to send one frame.

// The same type tests as the stored-record walkers.
using record::detail::is_optional;
using record::detail::is_variant;
using record::detail::is_vector;

template <class Ar, class T>
void value(Ar& ar, T& v);

// The per-archive field call shared by all three walkers.
template <class Self>
struct FieldCall {
    template <class T>
    Self& operator()(std::string_view, T& v, FieldDetail = FieldDetail::Plain) {
        auto& self = static_cast<Self&>(*this);
        value(self, v);
        return self;
    }
};

class Sizer : public FieldCall<Sizer> {
public:
    static constexpr bool kReading = false;
    std::size_t size = 0;

    bool ok() const { return true; }
    void byte(std::uint8_t&) { size += 1; }
    void boolean(bool&) { size += 1; }
    void u16(std::uint16_t& v) { size += varint_size(v); }
    void u32(std::uint32_t& v) { size += varint_size(v); }
    void u64(std::uint64_t& v) { size += varint_size(v); }
    void zz32(std::int32_t& v) { size += varint_size(zigzag_encode(v)); }
    void text(std::string& s) { size += varint_size(saturated_length(s.size())) + s.size(); }
    void bytes(Bytes& b) { size += varint_size(saturated_length(b.size())) + b.size(); }
    void hash32(Hash32&) { size += 32; }
    void addr(SocketAddr& a) { size += socket_addr_size(a); }
    void count(std::size_t n) { size += varint_size(saturated_length(n)); }
    void trailing_text(std::string_view, std::optional<std::string>& v) {
        std::string empty;
        text(v ? *v : empty);
    }
};

class Writer : public FieldCall<Writer> {
public:
    static constexpr bool kReading = false;
    explicit Writer(Bytes& out) : out_(out) {}

    bool ok() const { return true; }
    void byte(std::uint8_t& v) { write_byte(out_, v); }
    void boolean(bool& v) { write_byte(out_, v ? 1 : 0); }
    void u16(std::uint16_t& v) { write_varint_u32(out_, v); }
    void u32(std::uint32_t& v) { write_varint_u32(out_, v); }
    void u64(std::uint64_t& v) { write_varint_u64(out_, v); }
    void zz32(std::int32_t& v) { write_zigzag_i32(out_, v); }
    void text(std::string& s) { write_bytes(out_, std::string_view(s)); }
    void bytes(Bytes& b) { write_bytes(out_, ByteSpan(b)); }
    void hash32(Hash32& h) { write_hash32(out_, h); }
    void addr(SocketAddr& a) { write_socket_addr(out_, a); }
    void count(std::size_t n) { write_length(out_, n); }
    // Written as a plain text, the empty text for an absent value.
    void trailing_text(std::string_view, std::optional<std::string>& v) {
        write_bytes(out_, v ? std::string_view(*v) : std::string_view());
    }

private:
    Bytes& out_;
};

// The first failing field sticks: every later read does nothing and the walk ends quickly.
class Reader : public FieldCall<Reader> {
public:
    static constexpr bool kReading = true;
    Reader(ByteSpan in, std::size_t pos) : in_(in), pos_(pos) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return pos_ < in_.size() ? in_.size() - pos_ : 0; }
    void fail() { ok_ = false; }

    void byte(std::uint8_t& v) { take(read_byte(in_, pos_), v); }
    void boolean(bool& v) { take(read_bool(in_, pos_), v); }
    void u16(std::uint16_t& v) { take(read_u16(in_, pos_), v); }
    void u32(std::uint32_t& v) { take(read_varint_u32(in_, pos_), v); }
    void u64(std::uint64_t& v) { take(read_varint_u64(in_, pos_), v); }
    void zz32(std::int32_t& v) { take(read_zigzag_i32(in_, pos_), v); }
    void text(std::string& s) { take(read_string(in_, pos_), s); }
    void bytes(Bytes& b) { take(read_bytes(in_, pos_), b); }
    void hash32(Hash32& h) { take(read_hash32(in_, pos_), h); }
    void addr(SocketAddr& a) { take(read_socket_addr(in_, pos_), a); }
    std::uint32_t read_count() {
        std::uint32_t n = 0;
        take(read_length(in_, pos_), n);
        return n;
    }
    // Lenient: a missing, empty or unreadable last text leaves the value absent and the message whole.
    void trailing_text(std::string_view, std::optional<std::string>& v) {
        v.reset();
        if (!ok_) return;
        std::size_t p = pos_;
        auto s = read_string(in_, p);
        if (!s) return;
        pos_ = p;
        if (!s->empty()) v = std::move(*s);
    }

private:
    template <class T>
    void take(std::optional<T>&& r, T& out) {
        if (!r) {
            ok_ = false;
            return;
        }
        out = std::move(*r);
    }
    ByteSpan in_;
    std::size_t pos_;
    bool ok_ = true;
};

namespace detail {
template <class Ar, class V, std::size_t I = 0>
void read_alternative(Ar& ar, V& v, std::size_t index) {
    if constexpr (I < std::variant_size_v<V>) {
        if (index == I) {
            value(ar, v.template emplace<I>());
            return;
        }
        read_alternative<Ar, V, I + 1>(ar, v, index);
    }
}
}  // namespace detail

// The fewest bytes an element can take: its default value (zeros, empty texts and lists, absent options,
// the first alternative) has the shortest encoding of its type.
template <class T>
std::size_t min_wire_size() {
    static const std::size_t size = [] {
        Sizer sizer;
        T v{};
        value(sizer, v);
        return sizer.size;
    }();
    return size;
}

template <class Ar, class T>
void value(Ar& ar, T& v) {
    if (!ar.ok()) return;
    if constexpr (std::is_same_v<T, bool>) {
        ar.boolean(v);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        ar.byte(v);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        ar.u16(v);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        ar.u32(v);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        ar.u64(v);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        ar.zz32(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        ar.text(v);
    } else if constexpr (std::is_same_v<T, Bytes>) {
        ar.bytes(v);
    } else if constexpr (std::is_same_v<T, Hash32>) {
        ar.hash32(v);
    } else if constexpr (std::is_same_v<T, SocketAddr>) {
        ar.addr(v);
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(wire_enum_count<T> > 0, "declare wire_enum_count for this enum");
        auto code = static_cast<std::uint8_t>(v);
        ar.byte(code);
        if constexpr (Ar::kReading) {
            if (!ar.ok()) return;
            if (code >= wire_enum_count<T>) return ar.fail();
            v = static_cast<T>(code);
        }
    } else if constexpr (is_optional<T>::value) {
        bool present = v.has_value();
        ar.boolean(present);
        if constexpr (Ar::kReading) {
            if (!ar.ok()) return;
            if (!present) return v.reset();
            v.emplace();
        }
        if (present) value(ar, *v);
    } else if constexpr (is_vector<T>::value) {
        if constexpr (Ar::kReading) {
            const std::uint32_t n = ar.read_count();
            if (!ar.ok()) return;
            v.clear();
            v.reserve(std::min<std::size_t>(n, ar.remaining() / min_wire_size<typename T::value_type>()));
            for (std::uint32_t i = 0; i < n && ar.ok(); ++i) {
                typename T::value_type e{};
                value(ar, e);
                if (ar.ok()) v.push_back(std::move(e));
            }
            if (!ar.ok()) v.clear();
        } else {
            ar.count(v.size());
            for (auto& e : v) value(ar, e);
        }
    } else if constexpr (is_variant<T>::value) {
        static_assert(std::variant_size_v<T> < 256);
        auto index = static_cast<std::uint8_t>(v.index());
        ar.byte(index);
        if constexpr (Ar::kReading) {
            if (!ar.ok()) return;
            if (index >= std::variant_size_v<T>) return ar.fail();
            detail::read_alternative(ar, v, index);
        } else {
            std::visit([&](auto& alt) { value(ar, alt); }, v);
        }
    } else {
        wire_fields(ar, v);
    }
}

}  // namespace korvane::protocol::wire
