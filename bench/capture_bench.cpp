// 8,000 relative mouse moves a second for 10 s (and 16,000, for the headroom) through the capture
// thread of a simulated desktop: its low-level mouse hook and its raw input window, while the route
// points at the peer (the moves are swallowed and raw input drives the peer's pointer) and, as the
// same run's reference, while the route stays on this machine (the moves pass). Counters: moves
// sent, hook calls answered, skipped (moves whose hook call never ran: the desktop gave up on a
// capture thread that did not answer in time), the rate achieved (the moves over the time until the
// last of them had been through the hooks), and the hook procedure's median and 99th percentile in
// microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "input/capture.hpp"
#include "sim/machine/machine.hpp"
#include "two_screens.hpp"
#include "win/input/capture_setup.hpp"
#include "win/input/capture_thread.hpp"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr double kRate = 8000;
// Twice the rate, to show the headroom that the 8 kHz case cannot (it never goes above its own rate).
constexpr double kHeadroomRate = 16000;
constexpr auto kDuration = 10s;

// The desktop's input seam with the mouse hook's procedure timed for physical events.
class TimedInput final : public win::DesktopInput {
public:
    explicit TimedInput(sim::Desktop& d) : d_(d) { times_.reserve(200'000); }

    win::WinResult<win::Point> get_cursor_pos() override { return d_.get_cursor_pos(); }
    int show_cursor(bool show) override { return d_.show_cursor(show); }
    unsigned send_input(std::span<const win::Input> inputs) override { return d_.send_input(inputs); }
    win::WinResult<win::HookHandle> set_windows_hook_ex(win::LowLevelHookProc proc, win::ModuleHandle module,
                                                        win::ThreadId thread) override {
        if (auto* mouse = std::get_if<win::MouseHookProc>(&proc)) {
            proc = win::MouseHookProc([this, inner = std::move(*mouse)](int code, win::WParam m,
                                                                        const win::MouseHookRecord& r) {
                const auto t0 = steady::now();
                const auto answer = inner(code, m, r);
                // The warps that re-park the pointer while remote come back as injected moves.
                if (!(r.flags & win::kLlmhfInjected)) record(steady::now() - t0);
                return answer;
            });
        }
        return d_.set_windows_hook_ex(std::move(proc), module, thread);
    }
    win::LResult call_next_hook_ex(win::HookHandle hook, int code, win::WParam message,
                                   const win::HookRecord& record) override {
        return d_.call_next_hook_ex(hook, code, message, record);
    }
    bool unhook_windows_hook_ex(win::HookHandle hook) override { return d_.unhook_windows_hook_ex(hook); }
    win::WinResult<void> register_raw_input_devices(std::span<const win::RawInputDevice> devices) override {
        return d_.register_raw_input_devices(devices);
    }
    win::WinResult<win::RawInput> get_raw_input_data(win::LParam raw_input) override {
        return d_.get_raw_input_data(raw_input);
    }
    win::WinResult<int> mouse_speed() override { return d_.mouse_speed(); }
    win::WinResult<win::MouseThresholds> mouse_thresholds() override { return d_.mouse_thresholds(); }

    std::vector<steady::duration> take() {
        std::lock_guard lock(mu_);
        return std::exchange(times_, {});
    }

private:
    void record(steady::duration d) {
        std::lock_guard lock(mu_);
        times_.push_back(d);
    }

    sim::Desktop& d_;
    std::mutex mu_;
    std::vector<steady::duration> times_;
};


double micros(steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The peer lies right of this machine (remote: the pointer crosses before the stream) or left of
// it (local: the stream, which sweeps right and back near the right edge, never reaches it).
void through_the_hooks(benchmark::State& state, double rate) {
    const bool remote = state.range(0) != 0;
    sim::Machine machine;
    auto& desktop = machine.desktop();
    TimedInput timed(desktop);
    const auto layout = bench::two_screens(remote ? 1920 : -1920);
    auto [tx, rx] = make_channel<input::InputRouteItem>(kUnbounded);
    auto capture = input::make_input_capture(timed, machine.display(), layout, std::move(tx));
    capture->capturing = true;
    input::WindowsInputCapture thread(input::CaptureDesktop{timed, desktop, machine.display()}, capture);
    thread.start();
    for (int i = 0; i < 5000 && desktop.hook_count() != 2; ++i) std::this_thread::sleep_for(1ms);
    if (desktop.hook_count() != 2) {
        state.SkipWithError("the capture thread did not install its hooks");
        return;
    }
    desktop.teleport(1900, 500);
    if (remote) {
        // Pushed over the right edge by the physical mouse; raw input, which drives the edge test,
        // reaches the capture thread's window after the hooks.
        for (int i = 0; i < 2000 && !input::route_is_remote(*capture); ++i) {
            if (i % 5 == 0 && i < 100) desktop.physical_move(10, 0);
            std::this_thread::sleep_for(1ms);
        }
        if (!input::route_is_remote(*capture)) {
            state.SkipWithError("the pointer did not cross");
            return;
        }
    }
    desktop.settle();
    (void)timed.take();
    std::atomic<bool> draining{true};
    std::jthread drain([&rx = rx, &draining] {
        while (draining) (void)rx.receive_blocking(50ms);
    });

    std::uint64_t moves = 0;
    steady::duration elapsed{};
    for (auto _ : state) {
        const auto period = std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(1.0 / rate));
        const auto start = steady::now();
        auto next = start;
        const auto total = static_cast<std::uint64_t>(rate * std::chrono::duration<double>(kDuration).count());
        for (std::uint64_t i = 0; i < total; ++i) {
            // Three counts one way, then back: the pointer stays near where it started.
            desktop.physical_move((i / 64) % 2 == 0 ? 3 : -3, 0);
            ++moves;
            next += period;
            std::this_thread::sleep_until(next);
        }
        desktop.settle(30s);
        elapsed = steady::now() - start;
    }
    draining = false;
    auto times = timed.take();
    std::sort(times.begin(), times.end());
    state.counters["moves"] = static_cast<double>(moves);
    state.counters["hook_calls"] = static_cast<double>(times.size());  // physical moves only
    state.counters["skipped"] = static_cast<double>(moves > times.size() ? moves - times.size() : 0);
    state.counters["rate_hz"] = static_cast<double>(moves) / std::chrono::duration<double>(elapsed).count();
    if (!times.empty()) {
        state.counters["hook_median_us"] = micros(times[times.size() / 2]);
        state.counters["hook_p99_us"] = micros(times[std::min(times.size() - 1, times.size() * 99 / 100)]);
    }
    state.counters["remote_at_end"] = input::route_is_remote(*capture) ? 1 : 0;
}
void BM_EightKilohertzThroughTheHooks(benchmark::State& state) { through_the_hooks(state, kRate); }
BENCHMARK(BM_EightKilohertzThroughTheHooks)->ArgName("remote")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SixteenKilohertzThroughTheHooks(benchmark::State& state) { through_the_hooks(state, kHeadroomRate); }
BENCHMARK(BM_SixteenKilohertzThroughTheHooks)->ArgName("remote")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
