// korvane-status: prints the status that the running core of this user (the data folder of the
// environment) writes to core_state.bin, as the GUI would read it. Used by the run script to show
// what each simulated machine's core reports.
//
//   korvane-status [--wait SECONDS]   with --wait, waits that long for a status to appear
//
// Exit code 0 with a status, 1 without one.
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
    }
    if (s.recent_errors.empty()) fmt::print("  no recent errors\n");
    for (const auto& e : s.recent_errors) fmt::print("  error: {}\n", e);
}

}  // namespace

int main(int argc, char** argv) {
    int wait_seconds = 0;
    if (argc == 3 && std::string_view(argv[1]) == "--wait") {
        std::string_view v(argv[2]);
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), wait_seconds);
        if (ec != std::errc{} || end != v.data() + v.size() || wait_seconds < 0) wait_seconds = -1;
    } else if (argc != 1) {
        wait_seconds = -1;
    }
    if (wait_seconds < 0) {
        fmt::print(stderr, "usage: korvane-status [--wait SECONDS]\n");
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
    for (;;) {
        if (auto status = core_ipc::read_core_status()) {
            print_status(*status);
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    fmt::print("no core status at {}\n", config::core_state_path().string());
    return 1;
}
