// Encoding and decoding cost of the hottest messages: pointer moves and key presses on every input
// event, and the 16 KiB chunks of a file transfer.
#include <benchmark/benchmark.h>

#include "protocol/wire_message.hpp"

namespace korvane::protocol {
namespace {

WireMessage sample(int which) {
    switch (which) {
        case 0: return MouseMove{-37, 12};
        case 1: return KeyPress{0x04};
        default: return ClipFileChunk{0x1234'5678'9ABCULL, 42, 43, 1000, Bytes(16384, 0x5A)};
    }
}

void BM_Encode(benchmark::State& state, int which) {
    const WireMessage m = sample(which);
    for (auto _ : state) {
        Bytes out = message_encode(m);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message_encoded_size(m)));
}

void BM_Decode(benchmark::State& state, int which) {
    const Bytes in = message_encode(sample(which));
    for (auto _ : state) {
        auto m = message_decode(in);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

BENCHMARK_CAPTURE(BM_Encode, MouseMove, 0);
BENCHMARK_CAPTURE(BM_Encode, KeyPress, 1);
BENCHMARK_CAPTURE(BM_Encode, ClipFileChunk16K, 2);
BENCHMARK_CAPTURE(BM_Decode, MouseMove, 0);
BENCHMARK_CAPTURE(BM_Decode, KeyPress, 1);
BENCHMARK_CAPTURE(BM_Decode, ClipFileChunk16K, 2);

}  // namespace
}  // namespace korvane::protocol
