// The throughput of a file paste and of the two per-byte stages every received byte passes: a 16 KiB
// chunk sealed and opened with ChaCha20-Poly1305 (the frame cipher, once on each side of the
// connection) and its FNV-1a-64 checksum. A paste can go no faster than the slower of the two, so that
// minimum is the reference, measured in the same run; "ratio" is the paste's MB/s over it.
//
// The paste: two whole cores in this process on loopback, each on its own simulated machine; a
// 256 MiB file on tmpfs copied on one and read to its end by the other's file manager, which stores
// nothing.
//
// MB here are 10^6 bytes.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core_files.hpp"
#include "crypto/crypto.hpp"
#include "in_process_core.hpp"
#include "sim/clipboard/file_paste.hpp"
#include "simulated_machines.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 16 * 1024;

// A chunk as a file's bytes would be: not all alike.
std::vector<std::uint8_t> chunk_bytes() {
    std::vector<std::uint8_t> out(kChunk);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((i * 131 + 7) % 251);
    return out;
}

// One chunk sealed and opened again, as the sender's frame layer and the receiver's would.
class SealOpen {
public:
    SealOpen() : plain_(chunk_bytes()), sealed_(kChunk + crypto::kTagSize), opened_(kChunk) {
        key_.fill(0x5a);
    }
    void operator()() {
        ++counter_;
        for (std::size_t i = 0; i < 8; ++i) nonce_[4 + i] = static_cast<std::uint8_t>(counter_ >> (8 * i));
        if (!seal_.seal(key_, nonce_, plain_, sealed_) || !open_.open(key_, nonce_, sealed_, opened_)) std::abort();
        benchmark::DoNotOptimize(opened_.data());
    }

private:
    crypto::Key key_{};
    crypto::Nonce nonce_{};
    std::uint64_t counter_ = 0;
    crypto::ChaCha20Poly1305 seal_, open_;
    std::vector<std::uint8_t> plain_, sealed_, opened_;
};

class Checksum {
public:
    Checksum() : bytes_(chunk_bytes()) {}
    void operator()() {
        Fnv1a64 h;
        h.update(bytes_);
        benchmark::DoNotOptimize(h.value());
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// MB/s of `step` over 16 KiB chunks, run for about `span`.
template <class Step>
double chunk_mbps(Step& step, std::chrono::milliseconds span) {
    std::uint64_t calls = 0;
    const auto t0 = Clock::now();
    auto t1 = t0;
    do {
        for (int i = 0; i < 64; ++i) step();
        calls += 64;
        t1 = Clock::now();
    } while (t1 - t0 < span);
    return static_cast<double>(calls * kChunk) / std::chrono::duration<double>(t1 - t0).count() / 1e6;
}

struct Reference {
    double aead_mbps = 0;
    double fnv_mbps = 0;
    double minimum() const { return std::min(aead_mbps, fnv_mbps); }
};

Reference measure_reference() {
    SealOpen seal_open;
    Checksum checksum;
    constexpr std::chrono::milliseconds kSpan{300};
    return {chunk_mbps(seal_open, kSpan), chunk_mbps(checksum, kSpan)};
}

void report_reference(benchmark::State& state, const Reference& r) {
    state.counters["aead_MBps"] = r.aead_mbps;
    state.counters["fnv_MBps"] = r.fnv_mbps;
    state.counters["reference_MBps"] = r.minimum();
}

void BM_AeadSealOpen16KiB(benchmark::State& state) {
    SealOpen step;
    for (auto _ : state) step();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_AeadSealOpen16KiB);

void BM_Fnv1a64_16KiB(benchmark::State& state) {
    Checksum step;
    for (auto _ : state) step();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_Fnv1a64_16KiB);

// Both stages measured back to back, and the slower one's MB/s: the figure a paste is held against.
void BM_ReferenceMinimum(benchmark::State& state) {
    Reference r;
    for (auto _ : state) r = measure_reference();
    report_reference(state, r);
}
BENCHMARK(BM_ReferenceMinimum)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the paste ----

namespace fs = std::filesystem;

constexpr std::uint64_t kPasteSize = 256ULL * 1024 * 1024;

// A folder on tmpfs, so that no disk limits the figure; removed with everything in it.
class ShmDir {
public:
    ShmDir() {
        std::string name = "/dev/shm/korvane-bench-XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        path_ = name;
    }
    ~ShmDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Two whole cores joined by a manual connect, made once for the run.
class PasteRig {
public:
    PasteRig() {
        home_.env().set("KORVANE_WORKER_THREADS", "2");
        for (auto* core : {&a_, &b_}) {
            core->as_user([] { return test::write_command(core_ipc::UpdateSettings{"bench", "pw"}); });
            core->start();
        }
        auto listening = [](const core_ipc::CoreStatus& s) { return s.listen_port != 0 && !s.machines.empty(); };
        auto status_a = a_.status_where(listening);
        auto status_b = b_.status_where(listening);
        if (!status_a || !status_b || !listening(*status_a) || !listening(*status_b)) std::abort();
        a_.as_user([&] {
            return test::write_command(
                core_ipc::ManualConnect{SocketAddr::v4({127, 0, 0, 1}, status_b->listen_port), std::nullopt});
        });
        const std::string device_a = status_a->machines.front().device_id;
        auto joined = b_.status_where([&](const core_ipc::CoreStatus& s) {
            return std::ranges::any_of(s.machines, [&](const auto& m) { return m.device_id == device_a && m.online; });
        });
        if (!joined) std::abort();
    }
    ~PasteRig() {
        for (auto* core : {&a_, &b_}) core->as_user([] { return test::write_command(core_ipc::Shutdown{}); });
        (void)a_.join();
        (void)b_.join();
    }

    // Copies `path` on A and waits until B holds it as virtual files.
    bool offer(const fs::path& path) {
        const auto installs = logs_.count("Virtual clipboard file offer installed");
        const std::string text = path.string();
        if (!a_.machine().clipboard().copy_files(std::span(&text, 1), false)) return false;
        return test::within(std::chrono::seconds(30),
                            [&] { return logs_.count("Virtual clipboard file offer installed") > installs; });
    }
    // B's file manager reads every offered file to its end and stores nothing.
    // The reason when it failed.
    std::optional<std::string> paste(const fs::path& dir) {
        auto report = sim::paste_files_into(b_.machine().clipboard(), dir, {.read_only = true});
        if (report && report->errors.empty()) return std::nullopt;
        std::string why = report ? report->errors.front() : report.error().text;
        for (const auto& r : logs_.records()) {
            if (r.level >= logging::Level::Warn) why += "\n" + r.message;
        }
        return why;
    }

private:
    test::IsolatedHome home_;
    test::StandInTools tools_{home_.env(), home_.root()};
    // For the line that tells the offer is installed.
    test::LogRecorder logs_{logging::Level::Info};
    test::InProcessCore a_, b_;
};

void BM_PasteFromPeer(benchmark::State& state) {
    ShmDir shm;
    const fs::path file = shm.path() / "big.bin";
    {
        std::ofstream out(file, std::ios::binary);
        const auto block = chunk_bytes();
        for (std::uint64_t at = 0; at < kPasteSize; at += block.size()) {
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        }
    }
    PasteRig rig;
    const Reference reference = measure_reference();
    double seconds = 0;
    for (auto _ : state) {
        if (!rig.offer(file)) {
            state.SkipWithError("the offer did not reach the other machine");
            return;
        }
        const auto t0 = Clock::now();
        if (auto failed = rig.paste(shm.path())) {
            state.SkipWithError(("the paste failed: " + *failed).c_str());
            return;
        }
        const std::chrono::duration<double> took = Clock::now() - t0;
        state.SetIterationTime(took.count());
        seconds += took.count();
    }
    const double mbps = static_cast<double>(state.iterations() * kPasteSize) / seconds / 1e6;
    state.counters["paste_MBps"] = mbps;
    report_reference(state, reference);
    state.counters["ratio"] = mbps / reference.minimum();
}
BENCHMARK(BM_PasteFromPeer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
