// korvane-status: prints the status that the running core of this user (the data folder of the
// environment) writes to core_state.bin, as the GUI would read it. Used by the run script to show
// what each simulated machine's core reports.
//
//   korvane-status [--wait SECONDS] [--peers N]
//
// --wait waits that long for a status to appear; with --peers, for one that lists at least N online
// peers among its machines (else the last status is printed and the exit code is 1). Exit code 0
// with a status, 1 without one.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "core_ipc/core_status.hpp"
#include "util/time.hpp"

namespace {

using namespace korvane;

std::string text_or_dash(const std::optional<std::string>& v) { return v ? *v : "-"; }

void print_node(const screen_layout::ScreenNode& n) {
    fmt::print("    {} \"{}\" device {} {} {} at ({}, {}) {}x{} scale {}\n", screen_layout::to_string(n.id), n.label,
               text_or_dash(n.device_id), n.online ? "online" : "offline", n.enabled ? "enabled" : "disabled", n.x,
               n.y, n.w, n.h, n.scale_milli);
}

void print_status(const core_ipc::CoreStatus& s) {
    const auto now = unix_millis_u128();
    const auto age = now > s.updated_at_ms ? static_cast<std::uint64_t>(now - s.updated_at_ms) : 0;
    fmt::print("status #{} written {} ms ago ({})\n", s.seq, age, config::core_state_path().string());
    fmt::print("  running: {}  sharing: {}  listen port: {}  online peers: {}\n", s.running ? "yes" : "no",
               s.sharing_enabled ? "on" : "off", s.listen_port, s.peer_count);
    fmt::print("  \"{}\"  input available: {}  active device: {}  focus source: {}\n", s.status_text,
               s.input_available ? "yes" : "no", text_or_dash(s.active_device_id),
               text_or_dash(s.focus_source_device_id));
    fmt::print("  layout version {} source {}: {} screens, {} deleted, {} recent\n", s.layout.layout_version,
               s.layout.layout_source_id, s.layout.screens.size(), s.layout.deleted.size(), s.layout.recent.size());
    for (const auto& n : s.layout.screens) print_node(n);
    for (const auto& m : s.machines) {
        fmt::print("  machine {} \"{}\" {}, {} input devices\n", m.device_id, m.label, m.online ? "online" : "offline",
                   m.devices.size());
        for (const auto& d : m.devices) {
            fmt::print("    {} \"{}\" ({}) {}\n", d.kind == protocol::InputDeviceKind::Keyboard ? "keyboard" : "mouse",
                       d.name, d.id, d.shared ? "shared" : "withheld");
        }
    }
    if (s.recent_errors.empty()) fmt::print("  no recent errors\n");
    for (const auto& e : s.recent_errors) fmt::print("  error: {}\n", e);
}

}  // namespace

// Online peers that the status lists as machines too (the first machine is this one).
std::size_t listed_peers(const core_ipc::CoreStatus& s) {
    std::size_t online = 0;
    for (std::size_t i = 1; i < s.machines.size(); ++i) online += s.machines[i].online ? 1 : 0;
    return std::min<std::size_t>(online, s.peer_count);
}

bool parse_count(std::string_view v, int& out) {
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc{} && end == v.data() + v.size() && out >= 0;
}

int main(int argc, char** argv) {
    int wait_seconds = 0;
    int peers = 0;
    bool ok = argc % 2 == 1;
    for (int i = 1; ok && i + 1 < argc; i += 2) {
        const std::string_view flag(argv[i]);
        if (flag == "--wait") ok = parse_count(argv[i + 1], wait_seconds);
        else if (flag == "--peers") ok = parse_count(argv[i + 1], peers);
        else ok = false;
    }
    if (!ok) {
        fmt::print(stderr, "usage: korvane-status [--wait SECONDS] [--peers N]\n");
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
    std::optional<core_ipc::CoreStatus> last;
    for (;;) {
        if (auto status = core_ipc::read_core_status()) {
            if (listed_peers(*status) >= static_cast<std::size_t>(peers)) {
                print_status(*status);
                return 0;
            }
            last = std::move(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (last) {
        print_status(*last);
        fmt::print("fewer than {} online peers within {} s\n", peers, wait_seconds);
        return 1;
    }
    fmt::print("no core status at {}\n", config::core_state_path().string());
    return 1;
}
