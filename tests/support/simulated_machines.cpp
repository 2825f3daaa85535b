#include "simulated_machines.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core_files.hpp"
#include "process/process.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace korvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
const fs::path kCore = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane-core";
const fs::path kGui = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane";
const fs::path kHarness = fs::path(KORVANE_SOURCE_DIR) / "scripts" / "netns-harness";
const fs::path kSim = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane-sim";
}  // namespace

SimulatedMachines::SimulatedMachines(int count, const std::string& log_filter) : dir_(home_.root() / "harness") {
    home_.env().set("KORVANE_HARNESS_DIR", dir_.string());
    home_.env().set("KORVANE_CORE", kCore.string());
    home_.env().set("KORVANE_GUI", kGui.string());
    // A first start guesses the interface language from the environment: the same one on every host.
    home_.env().set("LANGUAGE", "en");
    prepare_real_core(home_.env(), tools_, kCore);
    home_.env().set("KORVANE_LOG", log_filter);
    EXPECT_TRUE(harness({"create", std::to_string(count)}));
}

SimulatedMachines::~SimulatedMachines() { harness({"down"}); }

std::optional<std::string> SimulatedMachines::harness(std::vector<std::string> args) {
    process::Command c;
    c.program = kHarness.string();
    c.args = std::move(args);
    c.timeout = 60s;
    auto out = process::run(c);
    if (!out || out->status.code != 0) {
        ADD_FAILURE() << "netns-harness " << c.args[0] << ": " << (out ? out->stderr_bytes : out.error().text);
        return std::nullopt;
    }
    return std::string(trim(out->stdout_bytes));
}

bool SimulatedMachines::start(int i) { return harness({"start", std::to_string(i)}).has_value(); }

std::optional<std::string> SimulatedMachines::start_sharing(int i, const std::string& share_name,
                                                            const std::string& password) {
    as_machine(i, [&] { return write_command(core_ipc::UpdateSettings{share_name, password}); });
    if (!start(i)) return std::nullopt;
    auto s = as_machine(i, [] {
        return wait_for_status([](const auto& s) { return s.listen_port != 0 && !s.machines.empty(); }, 10s);
    });
    if (!s || s->listen_port == 0 || s->machines.empty()) {
        ADD_FAILURE() << "machine " << i << " does not listen:\n" << log(i);
        return std::nullopt;
    }
    return s->machines.front().device_id;
}

bool SimulatedMachines::connect_pair(const std::string& share_name, const std::string& password,
                                     const std::function<void(int, EnvGuard&)>& env) {
    for (int i : {1, 2}) {
        if (!harness({"hold-udp", std::to_string(i), "19876"})) return false;
    }
    for (int i : {1, 2}) {
        as_machine(i, [&] { return write_command(core_ipc::UpdateSettings{share_name, password}); });
        EnvGuard guard;
        if (env) env(i, guard);
        if (!start(i)) return false;
    }
    for (int i : {1, 2}) {
        auto s = as_machine(i, [] { return wait_for_status([](const auto& s) { return s.listen_port != 0; }, 10s); });
        if (!s || s->listen_port == 0) {
            ADD_FAILURE() << "machine " << i << " does not listen:\n" << log(i);
            return false;
        }
    }
    as_machine(1, [&] { return write_command(core_ipc::ManualConnect{listen_addr(2), std::nullopt}); });
    for (const auto& [i, other] : {std::pair{1, 2}, std::pair{2, 1}}) {
        if (!log_eventually_has(i, ", m" + std::to_string(other) + ") authenticated via ")) {
            ADD_FAILURE() << "machine " << i << " did not authenticate:\n" << log(i);
            return false;
        }
    }
    return true;
}

std::optional<process::Output> SimulatedMachines::exec(int i, std::vector<std::string> command,
                                                      std::chrono::milliseconds limit) {
    process::Command c;
    c.program = kHarness.string();
    c.args = {"exec", std::to_string(i)};
    c.args.insert(c.args.end(), command.begin(), command.end());
    c.timeout = limit;
    auto out = process::run(c);
    if (!out) {
        ADD_FAILURE() << "netns-harness exec: " << out.error().text;
        return std::nullopt;
    }
    return std::move(*out);
}

std::optional<process::Output> SimulatedMachines::sim(int i, std::vector<std::string> request,
                                                     std::chrono::milliseconds limit) {
    request.insert(request.begin(), kSim.string());
    return exec(i, std::move(request), limit);
}
bool SimulatedMachines::stop(int i) { return harness({"stop", std::to_string(i)}).has_value(); }

bool SimulatedMachines::start_gui(int i, std::vector<std::string> args) {
    args.insert(args.begin(), {"gui", std::to_string(i)});
    return harness(std::move(args)).has_value();
}

bool SimulatedMachines::stop_gui(int i) { return harness({"stop-gui", std::to_string(i)}).has_value(); }

namespace {
std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

namespace {

// The exit code in a file that the harness writes once the program has ended (polled up to `limit`).
std::optional<int> recorded_exit_code(const fs::path& rc, std::chrono::milliseconds limit) {
    if (!within(limit, [&] { return !trim(file_text(rc)).empty(); })) return std::nullopt;
    return std::stoi(std::string(trim(file_text(rc))));
}

}  // namespace

std::optional<int> SimulatedMachines::gui_exit_code(int i, std::chrono::milliseconds limit) const {
    return recorded_exit_code(home(i) / "gui.rc", limit);
}

std::optional<int> SimulatedMachines::core_exit_code(int i, std::chrono::milliseconds limit) const {
    return recorded_exit_code(home(i) / "core.rc", limit);
}

std::string SimulatedMachines::gui_log(int i) const { return file_text(home(i) / "gui.log"); }

bool SimulatedMachines::gui_log_eventually_has(int i, const std::string& text, std::chrono::milliseconds limit) const {
    return within(limit, [&] { return gui_log(i).find(text) != std::string::npos; });
}

int SimulatedMachines::core_pid(int i) const {
    auto text = trim(file_text(home(i) / "core.pid"));
    return text.empty() ? 0 : std::stoi(std::string(text));
}

fs::path SimulatedMachines::home(int i) const { return dir_ / ("m" + std::to_string(i)); }

SocketAddr SimulatedMachines::listen_addr(int i) {
    auto ip = harness({"addr", std::to_string(i)});
    auto addr = SocketAddr::parse(ip.value_or("") + ":19877");
    EXPECT_TRUE(addr);
    return addr.value_or(SocketAddr{});
}

std::string SimulatedMachines::log(int i) const {
    std::ifstream in(home(i) / "core.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<core_ipc::CoreStatus> SimulatedMachines::status_of(int i) const {
    auto bytes = read_file(home(i) / "config" / "Korvane" / "ipc" / "core_state.bin");
    if (!bytes) return std::nullopt;
    return core_ipc::decode_core_status(*bytes);
}

bool SimulatedMachines::log_eventually_has(int i, const std::string& text, std::chrono::milliseconds limit) const {
    return within(limit, [&] { return log(i).find(text) != std::string::npos; });
}

void SimulatedMachines::set_machine_env(EnvGuard& env, int i) const {
    env.set("XDG_CONFIG_HOME", (home(i) / "config").string());
    env.set("HOME", (home(i) / "home").string());
    env.set("TMPDIR", (home(i) / "tmp").string());
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& cond) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace korvane::test
