#include "crypto/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <new>
#include <string>

namespace korvane::crypto {
namespace {

// Fetched once per process and kept: fetching per call would cost a provider lookup each time.
const EVP_MD* sha256_md() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (md == nullptr) throw std::bad_alloc();
    return md;
}

const EVP_CIPHER* chacha_cipher() {
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    if (cipher == nullptr) throw std::bad_alloc();
    return cipher;
}

bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

std::string openssl_error_text() {
    unsigned long code = ERR_get_error();
    if (code == 0) return "unknown OpenSSL error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

}  // namespace

struct Sha256::Ctx {
    EVP_MD_CTX* md = nullptr;
    ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
    ctx_->md = EVP_MD_CTX_new();
    if (ctx_->md == nullptr || EVP_DigestInit_ex2(ctx_->md, sha256_md(), nullptr) != 1) throw std::bad_alloc();
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256& Sha256::update(Bytes data) {
    // Digest updates cannot fail for in-memory SHA-256 once the context exists.
    if (!data.empty()) EVP_DigestUpdate(ctx_->md, data.data(), data.size());
    return *this;
}

Sha256& Sha256::update(std::string_view text) {
    return update(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Digest Sha256::finish() {
    Digest d{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_->md, d.data(), &len);
    EVP_DigestInit_ex2(ctx_->md, nullptr, nullptr);
    return d;
}

Digest sha256(Bytes data) { return Sha256().update(data).finish(); }
Digest sha256(std::string_view text) { return Sha256().update(text).finish(); }

struct ChaCha20Poly1305::Ctx {
    EVP_CIPHER_CTX* c = nullptr;
    Key key{};  // the key set in `c`, to tell when a call brings another one
    bool keyed = false;
    ~Ctx() {
        OPENSSL_cleanse(key.data(), key.size());
        EVP_CIPHER_CTX_free(c);  // frees and cleanses the key state
    }
};

ChaCha20Poly1305::ChaCha20Poly1305() : ctx_(std::make_unique<Ctx>()) {
    ctx_->c = EVP_CIPHER_CTX_new();
    if (ctx_->c == nullptr || EVP_CipherInit_ex2(ctx_->c, chacha_cipher(), nullptr, nullptr, 1, nullptr) != 1) {
        throw std::bad_alloc();
    }
}
ChaCha20Poly1305::~ChaCha20Poly1305() = default;
ChaCha20Poly1305::ChaCha20Poly1305(ChaCha20Poly1305&&) noexcept = default;
ChaCha20Poly1305& ChaCha20Poly1305::operator=(ChaCha20Poly1305&&) noexcept = default;

// Sets the nonce and the direction, and the key only when it is not the one already set. Keys are
// compared in constant time: both are secret, and how long a call takes should not tell them apart.
bool ChaCha20Poly1305::start(const Key& key, const Nonce& nonce, int encrypt) {
    Ctx& x = *ctx_;
    const bool rekey = !x.keyed || !keys_equal(x.key, key);
    if (EVP_CipherInit_ex2(x.c, nullptr, rekey ? key.data() : nullptr, nonce.data(), encrypt, nullptr) != 1) {
        // The context may hold part of a new key now; the next call keys it afresh.
        x.keyed = false;
        return false;
    }
    if (rekey) {
        x.key = key;
        x.keyed = true;
    }
    return true;
}

bool ChaCha20Poly1305::seal(const Key& key, const Nonce& nonce, Bytes plain, std::span<std::uint8_t> out,
                            Bytes aad) {
    if (out.size() != plain.size() + kTagSize || !fits_int(plain.size()) || !fits_int(aad.size())) return false;
    EVP_CIPHER_CTX* c = ctx_->c;
    int len = 0;
    bool ok = start(key, nonce, 1);
    if (ok && !aad.empty()) ok = EVP_CipherUpdate(c, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1;
    if (ok && !plain.empty()) {
        ok = EVP_CipherUpdate(c, out.data(), &len, plain.data(), static_cast<int>(plain.size())) == 1 &&
             static_cast<std::size_t>(len) == plain.size();
    }
    if (ok) ok = EVP_CipherFinal_ex(c, out.data() + plain.size(), &len) == 1;
    if (ok) ok = EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_GET_TAG, kTagSize, out.data() + plain.size()) == 1;
    return ok;
}

bool ChaCha20Poly1305::open(const Key& key, const Nonce& nonce, Bytes sealed, std::span<std::uint8_t> out,
                            Bytes aad) {
    if (sealed.size() < kTagSize) return false;
    const std::size_t n = sealed.size() - kTagSize;
    if (out.size() != n || !fits_int(n) || !fits_int(aad.size())) return false;
    EVP_CIPHER_CTX* c = ctx_->c;
    int len = 0;
    bool ok = start(key, nonce, 0);
    if (ok) {
        ok = EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_SET_TAG, kTagSize,
                                 const_cast<std::uint8_t*>(sealed.data() + n)) == 1;
    }
    if (ok && !aad.empty()) ok = EVP_CipherUpdate(c, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1;
    if (ok && n > 0) {
        ok = EVP_CipherUpdate(c, out.data(), &len, sealed.data(), static_cast<int>(n)) == 1 &&
             static_cast<std::size_t>(len) == n;
    }
    // The library compares the tag with CRYPTO_memcmp here.
    if (ok) ok = EVP_CipherFinal_ex(c, out.data() + n, &len) == 1;
    return ok;
}

Result<std::vector<std::uint8_t>> aead_seal(const Key& key, const Nonce& nonce, Bytes plain) {
    std::vector<std::uint8_t> out(plain.size() + kTagSize);
    if (!ChaCha20Poly1305().seal(key, nonce, plain, out)) return fail("encrypt");
    return out;
}

std::optional<std::vector<std::uint8_t>> aead_open(const Key& key, const Nonce& nonce, Bytes sealed) {
    if (sealed.size() < kTagSize) return std::nullopt;
    std::vector<std::uint8_t> out(sealed.size() - kTagSize);
    if (!ChaCha20Poly1305().open(key, nonce, sealed, out)) return std::nullopt;
    return out;
}

bool constant_time_equal(Bytes a, Bytes b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Status random_bytes(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        const std::size_t n = fits_int(out.size()) ? out.size() : static_cast<std::size_t>(INT_MAX);
        if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) return fail("random source: " + openssl_error_text());
        out = out.subspan(n);
    }
    return {};
}

}  // namespace korvane::crypto
