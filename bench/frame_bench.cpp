// Sealing, copying and opening one frame against bare OpenSSL ChaCha20-Poly1305 with its key set once,
// doing the same work: the frame layer's own cost (header, nonce, counter checks, buffer handling, the
// wrapper around the cipher) should stay small beside the cipher's. Each figure times the frame path
// and its reference in alternating batches of one run (compare.hpp); "ratio" is the figure.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "compare.hpp"
#include "crypto/crypto.hpp"
#include "net/frame.hpp"

namespace {

using namespace korvane;

const crypto::Key kKey = net::credential_hash("home", "secret");
constexpr net::NoncePrefix kPrefix{1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::int64_t kBatch = 64;

// The reference: one OpenSSL context per direction, keyed once; per frame only the nonce is set.
class BareAead {
public:
    explicit BareAead(int encrypt) : ctx_(EVP_CIPHER_CTX_new()) {
        if (EVP_CipherInit_ex2(ctx_, EVP_chacha20_poly1305(), kKey.data(), nullptr, encrypt, nullptr) != 1) std::abort();
    }
    ~BareAead() { EVP_CIPHER_CTX_free(ctx_); }
    BareAead(const BareAead&) = delete;
    BareAead& operator=(const BareAead&) = delete;

    void seal(const crypto::Nonce& nonce, const std::vector<std::uint8_t>& plain, std::uint8_t* out) {
        int len = 0;
        bool ok = EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), 1, nullptr) == 1 &&
                  EVP_CipherUpdate(ctx_, out, &len, plain.data(), static_cast<int>(plain.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx_, out + plain.size(), &len) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_GET_TAG, crypto::kTagSize, out + plain.size()) == 1;
        if (!ok) std::abort();
    }
    void open(const crypto::Nonce& nonce, std::uint8_t* sealed, std::size_t n, std::uint8_t* out) {
        int len = 0;
        bool ok = EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), 0, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_TAG, crypto::kTagSize, sealed + n) == 1 &&
                  EVP_CipherUpdate(ctx_, out, &len, sealed, static_cast<int>(n)) == 1 &&
                  EVP_CipherFinal_ex(ctx_, out + n, &len) == 1;
        if (!ok) std::abort();
    }

private:
    EVP_CIPHER_CTX* ctx_;
};

// One frame sealed by a FrameSealer, its bytes copied into a FrameOpener's buffer as a socket read would
// put them there, and opened; against the bare cipher sealing, copying and opening the same message.
void BM_FrameAgainstBareCipher(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> message(size, 0x42);

    net::FrameSealer sealer(kPrefix);
    net::FrameOpener opener(kPrefix);
    auto frame = [&] {
        auto sealed = sealer.seal(kKey, message);
        if (!sealed) std::abort();
        sealer.mark_written(*sealed);
        const std::size_t wire = sealed->header.size() + sealed->ciphertext.size();
        auto space = opener.prepare(wire);
        std::memcpy(space.data(), sealed->header.data(), sealed->header.size());
        std::memcpy(space.data() + sealed->header.size(), sealed->ciphertext.data(), sealed->ciphertext.size());
        opener.commit(wire);
        auto step = opener.next(kKey, {});
        if (!step || step->kind != net::FrameOpener::Step::Kind::Frame) std::abort();
        benchmark::DoNotOptimize(step->plain.data());
    };

    BareAead enc(1), dec(0);
    std::vector<std::uint8_t> sealed(size + crypto::kTagSize), received(sealed.size()), opened(size);
    std::uint32_t counter = 0;
    auto bare = [&] {
        const auto nonce = net::frame_nonce(kPrefix, counter++);
        enc.seal(nonce, message, sealed.data());
        std::memcpy(received.data(), sealed.data(), sealed.size());
        dec.open(nonce, received.data(), size, opened.data());
        benchmark::DoNotOptimize(opened.data());
    };

    bench::compare_with_reference(state, kBatch, frame, bare);
}
BENCHMARK(BM_FrameAgainstBareCipher)->Arg(64)->Arg(1024)->Arg(16 * 1024);

}  // namespace
