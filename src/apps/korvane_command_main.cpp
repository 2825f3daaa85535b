// korvane-command: writes one command file for the core of this user (the data folder of the
// environment), exactly as the GUI writes it. Used by the run script to set its simulated machines
// up as a user would in the GUI.
//
//   korvane-command settings SHARE_NAME [PASSWORD]   an UpdateSettings command (the settings dialog)
//   korvane-command sharing on|off                   a SetSharing command (the start and stop button)
//   korvane-command row                              an ApplyScreenLayout command: the layout of the
//                                                    core's status with the other screens dragged into
//                                                    one row right of this machine's, in status order
//
// Exit code 0 when the file was written, 1 when it was not, 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core_ipc/core_command.hpp"
#include "core_ipc/core_status.hpp"

namespace {

using namespace korvane;

constexpr std::string_view kUsage =
    "usage: korvane-command settings SHARE_NAME [PASSWORD] | sharing on|off | row\n";

std::optional<core_ipc::CoreCommand> row_command() {
    auto status = core_ipc::read_core_status();
    if (!status) {
        fmt::print(stderr, "korvane-command: no core status to take the layout from\n");
        return std::nullopt;
    }
    auto layout = status->layout;
    const auto* local = screen_layout::local_node(layout);
    if (!local) {
        fmt::print(stderr, "korvane-command: the layout has no screen of this machine\n");
        return std::nullopt;
    }
    std::int32_t x = local->x + screen_layout::logical_screen_size(local->w, local->scale_milli);
    const std::int32_t y = local->y;
    for (const auto& m : status->machines) {
        auto it = std::ranges::find_if(layout.screens, [&](const auto& n) {
            return !screen_layout::is_local(n.id) && n.device_id == m.device_id;
        });
        if (it == layout.screens.end()) continue;
        it->x = x;
        it->y = y;
        x += screen_layout::logical_screen_size(it->w, it->scale_milli);
    }
    return core_ipc::ApplyScreenLayout{std::move(layout)};
}

std::optional<core_ipc::CoreCommand> parse(int argc, char** argv) {
    const std::string_view verb = argc > 1 ? argv[1] : "";
    if (verb == "settings" && (argc == 3 || argc == 4))
        return core_ipc::UpdateSettings{argv[2], argc == 4 ? argv[3] : ""};
    if (verb == "sharing" && argc == 3 && (std::string_view(argv[2]) == "on" || std::string_view(argv[2]) == "off"))
        return core_ipc::SetSharing{std::string_view(argv[2]) == "on"};
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<core_ipc::CoreCommand> command;
    if (argc == 2 && std::string_view(argv[1]) == "row") {
        command = row_command();
        if (!command) return 1;
    } else {
        command = parse(argc, argv);
    }
    if (!command) {
        fmt::print(stderr, "{}", kUsage);
        return 2;
    }
    auto written = core_ipc::send_core_command(*command);
    if (!written) {
        fmt::print(stderr, "korvane-command: {}\n", written.error().text);
        return 1;
    }
    fmt::print("wrote {}\n", written->string());
    return 0;
}
