#pragma once
// The GUI's status thread: every cycle it keeps the core's GUI session alive with a heartbeat (at most
// one a second), reads the core's status, takes the files of ipc/gui_commands and the tray's queued
// events, and posts all of it to the UI thread as one delivery. It ends once a post fails (the UI event
// loop is gone) or it is asked to stop.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core_ipc/core_command.hpp"
#include "core_ipc/gui_command.hpp"
#include "glent_app/gui_state.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

inline constexpr std::string_view kStatusThreadName = "korvane-glent-status";
inline constexpr std::chrono::milliseconds kStatusCycle{300};
inline constexpr std::chrono::seconds kHeartbeatSpacing{1};

struct StatusDelivery {
    std::optional<CoreStatusSnapshot> status;
    std::vector<core_ipc::GuiCommand> commands;  // in file order
    std::vector<std::uint8_t> tray_events;       // in arrival order
};

// Queues a unit of work for the UI thread; false when it can take no more (its loop has ended).
using UiPost = std::function<bool(std::function<void()>)>;

struct StatusLoopDeps {
    Clock clock = system_clock();
    // Waits one cycle; false when the wait was cut short by a stop request.
    std::function<bool(std::stop_token, std::chrono::milliseconds)> sleep;
    std::function<std::optional<CoreStatusSnapshot>()> read_status;
    std::function<Result<std::filesystem::path>(const core_ipc::CoreCommand&)> send_command;
    std::filesystem::path gui_commands_dir;
    UiPost post;
    // Runs on the UI thread with each delivery.
    std::function<void(StatusDelivery)> deliver;
    long pid = 0;
};

// The deps of the real program: the real clock, the status file, the command folders, a sleep that
// a stop request cuts short.
StatusLoopDeps real_status_loop_deps(UiPost post, std::function<void(StatusDelivery)> deliver);

// "{pid}-{millis}", built once per GUI process.
std::string gui_session_id(long pid, std::uint64_t unix_ms);

// Takes every command file of the folder in name order; each file is deleted whether or not it could
// be read, and an unreadable one is logged.
std::vector<core_ipc::GuiCommand> drain_gui_commands(const std::filesystem::path& dir);

void gui_status_loop(std::stop_token stop, const std::shared_ptr<TrayHandle>& tray, const StatusLoopDeps& deps);

}  // namespace korvane::glent_app
