// One input router call per kind of local event, finished as the hooks finish it (the warp through
// the simulated desktop's SendInput, the items onto the route channel). At 8,000 events a second the
// whole capture path has 125 us per event; the router's share is what these figures show.
#include <benchmark/benchmark.h>

#include "input/capture.hpp"
#include "sim/machine/machine.hpp"
#include "two_screens.hpp"
#include "win/input/local_pointer.hpp"

namespace {

using namespace korvane;
using namespace std::chrono_literals;


// This machine with one peer to its right, the router on a simulated desktop and a manual clock.
struct Bench {
    ManualClock clock;
    sim::Machine machine;
    input::DesktopPointer pointer{machine.desktop(), machine.display()};
    input::NoFocusGuard guard;
    Receiver<input::InputRouteItem> rx;
    std::unique_ptr<input::InputCapture> capture;

    Bench() {
        const auto layout = bench::two_screens(1920);
        auto [tx, r] = make_channel<input::InputRouteItem>(kUnbounded);
        rx = std::move(r);
        capture = std::make_unique<input::InputCapture>(input::RouterEnv{clock, &pointer, &guard, false}, layout,
                                                         std::move(tx), input::CaptureScreen{});
        capture->capturing = true;
    }
    bool send(const input::CapturedEvent& e, std::optional<input::PointF> raw = {}) {
        return input::input_router_handle_event(*capture, e, raw);
    }
    void go_remote() {
        send(input::MouseMove{1910, 500});
        send(input::MouseMove{1913, 500});
        clock.advance(200ms);
        drain();
    }
    void drain() {
        while (rx.try_receive().status == Receiver<input::InputRouteItem>::TryStatus::Item) {
        }
        machine.desktop().settle();
    }
};

void BM_LocalMove(benchmark::State& state) {
    Bench b;
    double x = 500;
    for (auto _ : state) {
        x = x == 500 ? 501 : 500;
        benchmark::DoNotOptimize(b.send(input::MouseMove{x, 400}));
    }
}
BENCHMARK(BM_LocalMove);

// Raw motion while remote: one MouseMove item each. Parked, the pointer stays at the anchor (the
// hooks swallow what is routed) and no warp is made; moved off the anchor before every event (as a
// hook that Windows skipped would leave it), each event also re-parks it with one SendInput.
void remote_raw_moves(benchmark::State& state, bool moved_off) {
    Bench b;
    b.go_remote();
    double dx = 3;
    std::size_t n = 0;
    for (auto _ : state) {
        dx = -dx;
        if (moved_off) b.machine.desktop().teleport(100, 100);
        benchmark::DoNotOptimize(b.send(input::MouseMove{1000, 600}, input::PointF{dx, 1}));
        if (++n % 4096 == 0) b.drain();
    }
}
void BM_RemoteRawMove(benchmark::State& state) { remote_raw_moves(state, false); }
BENCHMARK(BM_RemoteRawMove);
void BM_RemoteRawMoveReParked(benchmark::State& state) { remote_raw_moves(state, true); }
BENCHMARK(BM_RemoteRawMoveReParked);

// A hook's move while remote (no raw delta), measured from the anchor.
void BM_RemoteHookMove(benchmark::State& state) {
    Bench b;
    b.go_remote();
    double x = 963;
    std::size_t n = 0;
    for (auto _ : state) {
        x = x == 963 ? 957 : 963;
        benchmark::DoNotOptimize(b.send(input::MouseMove{x, 540}));
        if (++n % 4096 == 0) b.drain();
    }
}
BENCHMARK(BM_RemoteHookMove);

void BM_KeyLocal(benchmark::State& state) {
    Bench b;
    bool down = false;
    const auto key = input::Key::named(input::KeyName::A);
    for (auto _ : state) {
        down = !down;
        b.clock.advance(20ms);
        benchmark::DoNotOptimize(down ? b.send(input::KeyPress{key}) : b.send(input::KeyRelease{key}));
    }
}
BENCHMARK(BM_KeyLocal);

void BM_KeyRemote(benchmark::State& state) {
    Bench b;
    b.go_remote();
    bool down = false;
    const auto key = input::Key::named(input::KeyName::A);
    std::size_t n = 0;
    for (auto _ : state) {
        down = !down;
        b.clock.advance(20ms);
        benchmark::DoNotOptimize(down ? b.send(input::KeyPress{key}) : b.send(input::KeyRelease{key}));
        if (++n % 4096 == 0) b.drain();
    }
}
BENCHMARK(BM_KeyRemote);

void BM_ButtonRemote(benchmark::State& state) {
    Bench b;
    b.go_remote();
    bool down = false;
    std::size_t n = 0;
    for (auto _ : state) {
        down = !down;
        const auto button = input::MouseButton::left();
        benchmark::DoNotOptimize(down ? b.send(input::ButtonPress{button}) : b.send(input::ButtonRelease{button}));
        if (++n % 4096 == 0) b.drain();
    }
}
BENCHMARK(BM_ButtonRemote);

void BM_WheelRemote(benchmark::State& state) {
    Bench b;
    b.go_remote();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.send(input::Wheel{0, -1}));
        if (++n % 4096 == 0) b.drain();
    }
}
BENCHMARK(BM_WheelRemote);

// A switch onto the peer and back: two router calls with every step of a switch.
void BM_EdgeSwitchThereAndBack(benchmark::State& state) {
    Bench b;
    b.send(input::MouseMove{1900, 500});
    std::size_t n = 0;
    for (auto _ : state) {
        b.send(input::MouseMove{1913, 500});
        b.send(input::MouseMove{1000, 600}, input::PointF{-2000, 0});
        b.send(input::MouseMove{1900, 500});
        if (++n % 1024 == 0) b.drain();
    }
}
BENCHMARK(BM_EdgeSwitchThereAndBack);

}  // namespace
