#pragma once
// The primitives the peer protocol is built on: SHA-256, ChaCha20-Poly1305 (RFC 8439), constant-time
// comparison and the random source. All of it is OpenSSL 3 libcrypto underneath.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace korvane::crypto {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kDigestSize = 32;

using Key = std::array<std::uint8_t, kKeySize>;
using Nonce = std::array<std::uint8_t, kNonceSize>;
using Digest = std::array<std::uint8_t, kDigestSize>;
using Bytes = std::span<const std::uint8_t>;

// Incremental SHA-256 (FIPS 180-4).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    Sha256& update(Bytes data);
    Sha256& update(std::string_view text);
    // The digest of everything fed so far; the object starts afresh afterwards.
    Digest finish();

private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
};

Digest sha256(Bytes data);
Digest sha256(std::string_view text);

// ChaCha20-Poly1305 with its OpenSSL context kept for reuse. The context is keyed when a call brings a
// key other than the one it holds, so a connection's direction is keyed once (and once more when it
// switches from the label key to the group key) and each frame sets only its nonce. The key stays in
// the context and in this object until another key replaces it or the object is destroyed, which
// wipes both. One object serves one task at a time.
class ChaCha20Poly1305 {
public:
    ChaCha20Poly1305();
    ~ChaCha20Poly1305();
    ChaCha20Poly1305(ChaCha20Poly1305&&) noexcept;
    ChaCha20Poly1305& operator=(ChaCha20Poly1305&&) noexcept;

    // Writes the ciphertext followed by the 16-byte tag; `out` must hold plain.size() + kTagSize bytes.
    // False only when the library fails or the sizes do not fit.
    bool seal(const Key& key, const Nonce& nonce, Bytes plain, std::span<std::uint8_t> out, Bytes aad = {});
    // Verifies the tag (compared in constant time by the library) and writes the plaintext;
    // `out` must hold sealed.size() - kTagSize bytes. False when the input is shorter than the tag,
    // the tag does not match or the sizes do not fit; `out` then holds nothing the caller may use.
    bool open(const Key& key, const Nonce& nonce, Bytes sealed, std::span<std::uint8_t> out, Bytes aad = {});

private:
    struct Ctx;
    bool start(const Key& key, const Nonce& nonce, int encrypt);
    std::unique_ptr<Ctx> ctx_;
};

// One-shot forms with empty associated data. aead_seal fails with "encrypt" only when the library
// itself fails; aead_open gives nothing for input shorter than the tag or a wrong tag.
Result<std::vector<std::uint8_t>> aead_seal(const Key& key, const Nonce& nonce, Bytes plain);
std::optional<std::vector<std::uint8_t>> aead_open(const Key& key, const Nonce& nonce, Bytes sealed);

// Equal lengths and equal bytes, in time that depends only on the length. Lengths are not secret.
bool constant_time_equal(Bytes a, Bytes b);

// The same for two keys, inline: the frame layer asks it twice per frame.
inline bool keys_equal(const Key& a, const Key& b) {
    std::uint64_t diff = 0;
    for (std::size_t i = 0; i < kKeySize; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        diff |= x ^ y;
    }
    return diff == 0;
}

// Fills `out` from the operating system-seeded random generator.
Status random_bytes(std::span<std::uint8_t> out);

}  // namespace korvane::crypto
