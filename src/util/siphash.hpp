#pragma once
// SipHash (Aumasson and Bernstein) with a chosen number of compression and finalisation rounds. The
// core uses SipHash-1-3 with both keys 0 for values that only need to be equal within one process
// (the clipboard's change signatures, device-id hashes), not for anything an attacker chooses keys
// against: with fixed keys it is a fast, well-mixed hash, not a MAC.
//
// Integers written through write_u64 go in as their 8 little-endian bytes, so a value hashed through
// this class is the same on every machine.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

template <int CompressionRounds, int FinalizationRounds>
class SipHasher {
public:
    constexpr explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
        : v0_(k0 ^ 0x736f6d6570736575ULL),
          v1_(k1 ^ 0x646f72616e646f6dULL),
          v2_(k0 ^ 0x6c7967656e657261ULL),
          v3_(k1 ^ 0x7465646279746573ULL) {}

    constexpr void write(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) write_u8(b);
    }
    constexpr void write(std::string_view text) {
        for (char c : text) write_u8(static_cast<std::uint8_t>(c));
    }
    constexpr void write_u8(std::uint8_t b) {
        tail_ |= static_cast<std::uint64_t>(b) << (8 * tail_len_);
        ++length_;
        if (++tail_len_ == 8) {
            absorb(tail_);
            tail_ = 0;
            tail_len_ = 0;
        }
    }
    constexpr void write_u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) write_u8(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    // The hash of everything written so far; the hasher can go on taking bytes afterwards.
    constexpr std::uint64_t finish() const {
        SipHasher s = *this;
        const std::uint64_t last = s.tail_ | (static_cast<std::uint64_t>(s.length_ & 0xFF) << 56);
        s.absorb(last);
        s.v2_ ^= 0xFF;
        for (int i = 0; i < FinalizationRounds; ++i) s.round();
        return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
    }

private:
    constexpr void absorb(std::uint64_t m) {
        v3_ ^= m;
        for (int i = 0; i < CompressionRounds; ++i) round();
        v0_ ^= m;
    }
    constexpr void round() {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = std::rotl(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;      // bytes not yet absorbed, little-endian
    std::size_t tail_len_ = 0;
    std::uint64_t length_ = 0;    // every byte written; only its low byte enters the hash
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

// SipHash-1-3 with both keys 0.
constexpr std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
    SipHasher13 h;
    h.write(bytes);
    return h.finish();
}
constexpr std::uint64_t siphash13(std::string_view text) {
    SipHasher13 h;
    h.write(text);
    return h.finish();
}

}  // namespace korvane
