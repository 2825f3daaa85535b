// The simulated per-user data protection: ChaCha20-Poly1305 under a random key that is created on first
// use in the user's data folder ("protection.key", mode 0600, folder 0700). A blob is
//     version (1 byte) | nonce (12) | ciphertext | tag (16)
// with the version byte as associated data, so a blob from another user (another key) or a damaged
// blob fails to unprotect instead of yielding garbage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "config/paths.hpp"
#include "util/fs.hpp"
#include "win/data_protection.hpp"

namespace korvane::win {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::uint8_t kBlobVersion = 1;
constexpr const char* kKeyFileName = "protection.key";

struct Key {
    std::array<std::uint8_t, kKeyBytes> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&& other) noexcept : bytes(other.bytes) { OPENSSL_cleanse(other.bytes.data(), kKeyBytes); }
    ~Key() { OPENSSL_cleanse(bytes.data(), kKeyBytes); }
};

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

fs::path key_path() { return config::data_dir_path(kKeyFileName); }

// Reads an existing key; the error carries ENOENT when there is none yet.
Result<Key> read_key(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno("cannot open protection key " + path.string(), errno));
    Key key;
    struct stat st {};
    bool good = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeyBytes);
    std::size_t done = 0;
    while (good && done < kKeyBytes) {
        ssize_t n = ::read(fd, key.bytes.data() + done, kKeyBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) good = false;
        else done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!good) return fail("protection key " + path.string() + " is damaged");
    return key;
}

// Creates the key under a temporary name and links it into place. link() never replaces an existing
// file, so when the other program creates its key at the same moment, exactly one key wins and both
// use it; a rename could swap the key under passwords the other process already protected.
Result<Key> create_key(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    Key key;
    if (RAND_bytes(key.bytes.data(), static_cast<int>(kKeyBytes)) != 1) {
        return fail("cannot draw a protection key from the random source");
    }
    fs::path tmp = path.parent_path() /
                   (std::string(kKeyFileName) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(Error::from_errno("cannot create " + tmp.string(), errno));
    bool written = ::write(fd, key.bytes.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes) && ::fsync(fd) == 0;
    int write_errno = errno;
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(tmp.c_str());
        return fail(Error::from_errno("cannot write " + tmp.string(), write_errno));
    }
    int linked = ::link(tmp.c_str(), path.c_str());
    int link_errno = errno;
    ::unlink(tmp.c_str());
    if (linked == 0) return key;
    if (link_errno == EEXIST) return read_key(path);
    return fail(Error::from_errno("cannot place protection key " + path.string(), link_errno));
}

Result<Key> key_for_protect() {
    fs::path path = key_path();
    if (auto st = create_private_dirs(path.parent_path()); !st) return fail(st.error());
    auto key = read_key(path);
    if (!key && key.error().os_code == ENOENT) return create_key(path);
    return key;
}

Result<Ctx> new_ctx() {
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return fail("cannot allocate cipher context");
    return ctx;
}

}  // namespace

Result<std::vector<std::uint8_t>> protect_user_data(std::span<const std::uint8_t> plain) {
    if (plain.size() > INT_MAX / 2) return fail("data too large to protect");
    auto key = key_for_protect();
    if (!key) return fail(key.error());
    auto ctx = new_ctx();
    if (!ctx) return fail(ctx.error());

    std::vector<std::uint8_t> blob(1 + kNonceBytes + plain.size() + kTagBytes);
    blob[0] = kBlobVersion;
    std::uint8_t* nonce = blob.data() + 1;
    std::uint8_t* body = nonce + kNonceBytes;
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return fail("cannot draw a nonce from the random source");
    int aad = 0;
    int n = 0;
    int tail = 0;
    bool ok = EVP_EncryptInit_ex(ctx->get(), EVP_chacha20_poly1305(), nullptr, key->bytes.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx->get(), nullptr, &aad, blob.data(), 1) == 1 &&
              (plain.empty() ||
               EVP_EncryptUpdate(ctx->get(), body, &n, plain.data(), static_cast<int>(plain.size())) == 1) &&
              EVP_EncryptFinal_ex(ctx->get(), body + n, &tail) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagBytes),
                                  body + plain.size()) == 1;
    if (!ok) return fail("cannot protect data");
    return blob;
}

Result<std::vector<std::uint8_t>> unprotect_user_data(std::span<const std::uint8_t> blob) {
    if (blob.size() < 1 + kNonceBytes + kTagBytes || blob.size() > INT_MAX / 2) return fail("not a protected blob");
    if (blob[0] != kBlobVersion) return fail("unknown protected blob version");
    auto key = read_key(key_path());
    if (!key) return fail(key.error());
    auto ctx = new_ctx();
    if (!ctx) return fail(ctx.error());

    const std::uint8_t* nonce = blob.data() + 1;
    const std::uint8_t* body = nonce + kNonceBytes;
    std::size_t body_size = blob.size() - 1 - kNonceBytes - kTagBytes;
    std::array<std::uint8_t, kTagBytes> tag{};
    std::copy(body + body_size, body + body_size + kTagBytes, tag.begin());
    std::vector<std::uint8_t> plain(body_size);
    int aad = 0;
    int n = 0;
    int tail = 0;
    bool ok = EVP_DecryptInit_ex(ctx->get(), EVP_chacha20_poly1305(), nullptr, key->bytes.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx->get(), nullptr, &aad, blob.data(), 1) == 1 &&
              (body_size == 0 ||
               EVP_DecryptUpdate(ctx->get(), plain.data(), &n, body, static_cast<int>(body_size)) == 1) &&
              EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx->get(), plain.data() + n, &tail) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return fail("protected data does not verify");
    }
    return plain;
}

}  // namespace korvane::win
