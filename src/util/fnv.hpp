#pragma once
// 64-bit FNV-1a with the published offset basis and prime. It names content across machines (checksums
// of transferred text, images and files, ids of offered files, the layout's stamp sources), so every
// program and every peer must compute it byte for byte the same way.
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ULL;

// Incremental form, for data that arrives in pieces (a file read in chunks).
class Fnv1a64 {
public:
    constexpr Fnv1a64() = default;
    // Goes on from a state an earlier run left (a checksum carried in a record).
    constexpr explicit Fnv1a64(std::uint64_t state) : h_(state) {}
    constexpr void update(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) h_ = (h_ ^ b) * kFnv1a64Prime;
    }
    constexpr void update(std::string_view text) {
        for (char c : text) h_ = (h_ ^ static_cast<std::uint8_t>(c)) * kFnv1a64Prime;
    }
    // The value's 8 bytes, least significant first, whatever the machine's byte order.
    constexpr void update_u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) h_ = (h_ ^ static_cast<std::uint8_t>(v >> (8 * i))) * kFnv1a64Prime;
    }
    constexpr std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = kFnv1a64OffsetBasis;
};

constexpr std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
    Fnv1a64 h;
    h.update(bytes);
    return h.value();
}

constexpr std::uint64_t fnv1a64(std::string_view text) {
    Fnv1a64 h;
    h.update(text);
    return h.value();
}

// Where the hash serves as an id, 0 means "none", so a hash of 0 is taken as 1.
constexpr std::uint64_t nonzero_id(std::uint64_t hash) { return hash == 0 ? 1 : hash; }

}  // namespace korvane
