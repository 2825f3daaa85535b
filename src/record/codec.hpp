#pragma once
// The stored-record encoding of every record file, command file and status file: fixed-width
// little-endian integers, u64 length or count prefixes, one-byte bools and option tags, u32 variant
// indexes, socket addresses as a u32 family variant, the address bytes and a u16 port.
//
// A record type describes its fields once, in declaration order, with an ADL-found
//     template <class Ar> void record_fields(Ar& ar, T& v) { ar(v.a, v.b, v.c); }
// and the size computation, the encoder and the decoder all walk that one description, so they cannot
// drift apart. A field-less enum declares its number of variants with
//     template <> inline constexpr std::uint32_t record::enum_count<MyEnum> = N;
// std::variant is a tagged union whose alternatives are records (an empty struct for a bare variant).
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "util/socket_addr.hpp"
#include "util/time.hpp"
#include "util/utf8.hpp"

namespace korvane::record {

struct DecodeError {
    enum class Kind { EndOfData, BadOptionTag, BadBool, BadUtf8, BadVariant };
    Kind kind = Kind::EndOfData;
    std::uint64_t value = 0;  // the option tag, bool byte or variant index read
    std::uint64_t range = 0;  // the number of variants, for BadVariant
    std::string text() const;
    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <class E>
inline constexpr std::uint32_t enum_count = 0;

// Decoding never reserves more than this many bytes of elements from a count read from a file.
inline constexpr std::size_t kMaxReserveBytes = 1u << 20;

namespace detail {
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_variant : std::false_type {};
template <class... T> struct is_variant<std::variant<T...>> : std::true_type {};
}  // namespace detail

template <class Ar, class T>
void field(Ar& ar, T& v);

// The fewest bytes a value of T can take: its default value (zeros, empty texts and lists, absent
// options, the first alternative) has the shortest encoding of its type.
template <class T>
std::size_t min_encoded_size();

// Counts the exact encoded size.
class Sizer {
public:
    std::size_t size = 0;
    static constexpr bool reading = false;
    template <class... T>
    void operator()(T&... v) { (field(*this, v), ...); }
    template <class T> void integer(T&) { size += sizeof(T); }
    void boolean(bool&) { size += 1; }
    void u128v(u128&) { size += 16; }
    void text(std::string& s) { size += 8 + s.size(); }
    void bytes(std::vector<std::uint8_t>& b) { size += 8 + b.size(); }
    void socket_addr(SocketAddr& a) { size += a.is_v4() ? 4 + 4 + 2 : 4 + 16 + 2; }
    bool ok() const { return true; }
    void tag(std::uint32_t&) { size += 4; }
    void option_tag(bool&) { size += 1; }
    void count(std::uint64_t&) { size += 8; }
};

// Fills a buffer that was sized with Sizer.
class Writer {
public:
    explicit Writer(std::uint8_t* out) : p_(out) {}
    static constexpr bool reading = false;
    template <class... T>
    void operator()(T&... v) { (field(*this, v), ...); }
    template <class T>
    void integer(T& v) {
        using U = std::make_unsigned_t<T>;
        U u = static_cast<U>(v);
        for (std::size_t i = 0; i < sizeof(T); ++i) *p_++ = static_cast<std::uint8_t>(u >> (8 * i));
    }
    void boolean(bool& b) { *p_++ = b ? 1 : 0; }
    void u128v(u128& v) {
        for (int i = 0; i < 16; ++i) *p_++ = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void raw(const void* d, std::size_t n) {
        if (n) std::memcpy(p_, d, n);
        p_ += n;
    }
    void text(std::string& s) {
        std::uint64_t n = s.size();
        integer(n);
        raw(s.data(), s.size());
    }
    void bytes(std::vector<std::uint8_t>& b) {
        std::uint64_t n = b.size();
        integer(n);
        raw(b.data(), b.size());
    }
    void socket_addr(SocketAddr& a) {
        std::uint32_t fam = a.is_v4() ? 0 : 1;
        integer(fam);
        raw(a.ip.data(), a.is_v4() ? 4 : 16);
        integer(a.port);
    }
    bool ok() const { return true; }
    void tag(std::uint32_t& t) { integer(t); }
    void option_tag(bool& present) { boolean(present); }
    void count(std::uint64_t& n) { integer(n); }
    std::uint8_t* position() const { return p_; }

private:
    std::uint8_t* p_;
};

// Walks bytes with a cursor; the first failure sticks and every later read does nothing.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    static constexpr bool reading = true;
    template <class... T>
    void operator()(T&... v) { (field(*this, v), ...); }
    bool ok() const { return !err_; }
    const std::optional<DecodeError>& error() const { return err_; }
    void set_error(DecodeError e) {
        if (!err_) err_ = e;
    }
    std::size_t remaining() const { return in_.size() - pos_; }
    std::size_t position() const { return pos_; }

    template <class T>
    void integer(T& v) {
        if (!take(sizeof(T))) return;
        using U = std::make_unsigned_t<T>;
        U u = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(in_[pos_ + i]) << (8 * i));
        pos_ += sizeof(T);
        v = static_cast<T>(u);
    }
    void boolean(bool& b) {
        std::uint8_t x = 0;
        integer(x);
        if (!ok()) return;
        if (x > 1) return set_error({DecodeError::Kind::BadBool, x, 0});
        b = x == 1;
    }
    void u128v(u128& v) {
        if (!take(16)) return;
        v = 0;
        for (int i = 0; i < 16; ++i) v |= static_cast<u128>(in_[pos_ + i]) << (8 * i);
        pos_ += 16;
    }
    void text(std::string& s) {
        std::uint64_t n = 0;
        integer(n);
        if (!ok() || !take(n)) return;
        const std::uint8_t* d = in_.data() + pos_;
        if (!valid_utf8(d, n)) return set_error({DecodeError::Kind::BadUtf8, 0, 0});
        s.assign(reinterpret_cast<const char*>(d), n);
        pos_ += n;
    }
    void bytes(std::vector<std::uint8_t>& b) {
        std::uint64_t n = 0;
        integer(n);
        if (!ok() || !take(n)) return;
        b.assign(in_.begin() + static_cast<std::ptrdiff_t>(pos_), in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
    }
    void socket_addr(SocketAddr& a) {
        std::uint32_t fam = 0;
        integer(fam);
        if (!ok()) return;
        if (fam > 1) return set_error({DecodeError::Kind::BadVariant, fam, 2});
        std::size_t n = fam == 0 ? 4 : 16;
        if (!take(n)) return;
        a = SocketAddr{};
        a.family = fam == 0 ? SocketAddr::Family::V4 : SocketAddr::Family::V6;
        std::memcpy(a.ip.data(), in_.data() + pos_, n);
        pos_ += n;
        integer(a.port);
    }
    void tag(std::uint32_t& t) { integer(t); }
    void option_tag(bool& present) {
        std::uint8_t x = 0;
        integer(x);
        if (!ok()) return;
        if (x > 1) return set_error({DecodeError::Kind::BadOptionTag, x, 0});
        present = x == 1;
    }
    void count(std::uint64_t& n) { integer(n); }

private:
    bool take(std::uint64_t n) {
        if (err_) return false;
        if (n > remaining()) {
            set_error({DecodeError::Kind::EndOfData, 0, 0});
            return false;
        }
        return true;
    }
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::optional<DecodeError> err_;
};

namespace detail {
template <class Ar, class V, std::size_t I = 0>
void variant_read(Ar& ar, V& v, std::uint32_t index) {
    if constexpr (I < std::variant_size_v<V>) {
        if (index == I) {
            auto& alt = v.template emplace<I>();
            field(ar, alt);
            return;
        }
        variant_read<Ar, V, I + 1>(ar, v, index);
    }
}
}  // namespace detail

template <class Ar, class T>
void field(Ar& ar, T& v) {
    if (!ar.ok()) return;
    if constexpr (std::is_same_v<T, bool>) {
        ar.boolean(v);
    } else if constexpr (std::is_same_v<T, u128>) {
        ar.u128v(v);
    } else if constexpr (std::is_integral_v<T>) {
        ar.integer(v);
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(enum_count<T> > 0, "declare record::enum_count for this enum");
        std::uint32_t idx = static_cast<std::uint32_t>(v);
        ar.tag(idx);
        if constexpr (Ar::reading) {
            if (!ar.ok()) return;
            if (idx >= enum_count<T>) return ar.set_error({DecodeError::Kind::BadVariant, idx, enum_count<T>});
            v = static_cast<T>(idx);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        ar.text(v);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        ar.bytes(v);
    } else if constexpr (std::is_same_v<T, SocketAddr>) {
        ar.socket_addr(v);
    } else if constexpr (detail::is_vector<T>::value) {
        using E = typename T::value_type;
        std::uint64_t n = v.size();
        ar.count(n);
        if constexpr (Ar::reading) {
            if (!ar.ok()) return;
            v.clear();
            // Nor more elements than the bytes left can hold, each taking at least its shortest
            // encoding: a short file that claims a long list costs no more than its own size.
            constexpr std::size_t cap = kMaxReserveBytes / (sizeof(E) ? sizeof(E) : 1);
            const std::size_t fit = ar.remaining() / min_encoded_size<E>();
            v.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({n, cap, fit})));
            for (std::uint64_t i = 0; i < n && ar.ok(); ++i) {
                E e{};
                field(ar, e);
                if (ar.ok()) v.push_back(std::move(e));
            }
        } else {
            for (auto& e : v) field(ar, e);
        }
    } else if constexpr (detail::is_optional<T>::value) {
        bool present = v.has_value();
        ar.option_tag(present);
        if constexpr (Ar::reading) {
            if (!ar.ok()) return;
            if (!present) {
                v.reset();
                return;
            }
            v.emplace();
        }
        if (present) field(ar, *v);
    } else if constexpr (detail::is_variant<T>::value) {
        std::uint32_t idx = static_cast<std::uint32_t>(v.index());
        ar.tag(idx);
        if constexpr (Ar::reading) {
            if (!ar.ok()) return;
            constexpr auto n = static_cast<std::uint32_t>(std::variant_size_v<T>);
            if (idx >= n) return ar.set_error({DecodeError::Kind::BadVariant, idx, n});
            detail::variant_read(ar, v, idx);
        } else {
            std::visit([&](auto& alt) { field(ar, alt); }, v);
        }
    } else {
        record_fields(ar, v);
    }
}

template <class T>
std::size_t min_encoded_size() {
    static const std::size_t size = [] {
        Sizer s;
        T v{};
        field(s, v);
        return s.size > 0 ? s.size : 1;
    }();
    return size;
}

template <class T>
std::size_t encoded_size(const T& value) {
    Sizer s;
    field(s, const_cast<T&>(value));
    return s.size;
}

// Appends the encoding of `value` to `out` (one resize, then filled in place).
template <class T>
void encode_into(const T& value, std::vector<std::uint8_t>& out) {
    std::size_t start = out.size();
    out.resize(start + encoded_size(value));
    Writer w(out.data() + start);
    field(w, const_cast<T&>(value));
}

template <class T>
std::vector<std::uint8_t> encode(const T& value) {
    std::vector<std::uint8_t> out;
    encode_into(value, out);
    return out;
}

// Decodes one record from the front of `bytes`; whatever follows it is ignored.
template <class T>
std::expected<T, DecodeError> decode(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    T value{};
    field(r, value);
    if (!r.ok()) return std::unexpected(*r.error());
    return value;
}

}  // namespace korvane::record
