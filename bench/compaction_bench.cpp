// Cost of compacting a layout that needs it: every peer screen overlapping others near the Local one,
// in a few common sizes, as after a peer announced many unknown screens. Compaction runs on the
// core's main loop, so this is how long one merge can hold the loop.
#include <benchmark/benchmark.h>

#include <random>

#include "screen_layout/compaction.hpp"

namespace korvane::screen_layout {
namespace {

ScreenNode node(ScreenNodeId id, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                std::uint32_t scale_milli, bool online) {
    ScreenNode n;
    n.id = std::move(id);
    n.label = "screen";
    n.online = online;
    n.enabled = true;
    n.x = x;
    n.y = y;
    n.w = w;
    n.h = h;
    n.scale_milli = scale_milli;
    return n;
}

// The Local screen and `peers` screens piled up around it, seeded so every run measures the same layout.
ScreenLayout piled_layout(int peers) {
    struct Size {
        std::uint32_t w, h, scale;
    };
    static constexpr Size kSizes[] = {{1920, 1080, 1000}, {2560, 1440, 1000}, {3840, 2160, 2000}, {1280, 1024, 1000}};
    std::mt19937 rng(static_cast<std::uint32_t>(peers));
    ScreenLayout layout;
    layout.screens.push_back(node(Local{}, 0, 0, 1920, 1080, 1000, true));
    for (int i = 0; i < peers; ++i) {
        const Size& s = kSizes[rng() % std::size(kSizes)];
        const auto x = static_cast<std::int32_t>(rng() % 4000) - 2000;
        const auto y = static_cast<std::int32_t>(rng() % 4000) - 2000;
        const auto ip = static_cast<std::uint32_t>(i + 1);
        auto id = peer_id(SocketAddr::v4({10, static_cast<std::uint8_t>(ip >> 16), static_cast<std::uint8_t>(ip >> 8),
                                          static_cast<std::uint8_t>(ip)},
                                         19877));
        layout.screens.push_back(node(std::move(id), x, y, s.w, s.h, s.scale, rng() % 8 != 0));
    }
    return layout;
}

void BM_CompactPiledLayout(benchmark::State& state) {
    const ScreenLayout piled = piled_layout(static_cast<int>(state.range(0)));
    const ManualClock clock;
    for (auto _ : state) {
        ScreenLayout layout = piled;
        benchmark::DoNotOptimize(compact_screen_layout(layout, clock));
    }
}

BENCHMARK(BM_CompactPiledLayout)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace korvane::screen_layout
