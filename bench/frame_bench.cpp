// Sealing and opening one frame against the bare cipher doing the same work: the frame layer's own
// cost (header, nonce, counter checks, buffer handling) should stay small beside the cipher's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "crypto/crypto.hpp"
#include "net/frame.hpp"

namespace {

using namespace korvane;

const crypto::Key kKey = net::credential_hash("home", "secret");
constexpr net::NoncePrefix kPrefix{1, 2, 3, 4, 5, 6, 7, 8};

void BM_BareAeadSealOpen(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> plain(size, 0x42), sealed(size + crypto::kTagSize), opened(size);
    crypto::ChaCha20Poly1305 sealer, opener;
    std::uint32_t counter = 0;
    for (auto _ : state) {
        const auto nonce = net::frame_nonce(kPrefix, counter++);
        if (!sealer.seal(kKey, nonce, plain, sealed)) state.SkipWithError("seal");
        if (!opener.open(kKey, nonce, sealed, opened)) state.SkipWithError("open");
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// As above, with the sealed bytes copied into a receive buffer first, as a socket read puts them there:
// the baseline for the frame layer, which does the same copy.
void BM_BareAeadSealCopyOpen(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> plain(size, 0x42), sealed(size + crypto::kTagSize), received(sealed.size()), opened(size);
    crypto::ChaCha20Poly1305 sealer, opener;
    std::uint32_t counter = 0;
    for (auto _ : state) {
        const auto nonce = net::frame_nonce(kPrefix, counter++);
        if (!sealer.seal(kKey, nonce, plain, sealed)) state.SkipWithError("seal");
        std::memcpy(received.data(), sealed.data(), sealed.size());
        if (!opener.open(kKey, nonce, received, opened)) state.SkipWithError("open");
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// The bytes of each sealed frame are copied into the reader's buffer, as a socket read would put them.
void BM_FrameSealOpen(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> message(size, 0x42);
    net::FrameSealer sealer(kPrefix);
    net::FrameOpener opener(kPrefix);
    for (auto _ : state) {
        auto sealed = sealer.seal(kKey, message);
        if (!sealed) {
            state.SkipWithError("seal");
            break;
        }
        sealer.mark_written(*sealed);
        const std::size_t wire = sealed->header.size() + sealed->ciphertext.size();
        auto space = opener.prepare(wire);
        std::memcpy(space.data(), sealed->header.data(), sealed->header.size());
        std::memcpy(space.data() + sealed->header.size(), sealed->ciphertext.data(), sealed->ciphertext.size());
        opener.commit(wire);
        auto step = opener.next(kKey, {});
        if (!step || step->kind != net::FrameOpener::Step::Kind::Frame) {
            state.SkipWithError("open");
            break;
        }
        benchmark::DoNotOptimize(step->plain.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_BareAeadSealOpen)->Arg(16 * 1024)->Arg(32);
BENCHMARK(BM_BareAeadSealCopyOpen)->Arg(16 * 1024)->Arg(32);
BENCHMARK(BM_FrameSealOpen)->Arg(16 * 1024)->Arg(32);

}  // namespace
