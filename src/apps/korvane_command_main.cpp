// korvane-command: writes one command file for the core of this user (the data folder of the
// environment), exactly as the GUI writes it. Used by the run script to give its simulated machines a
// share name, as a user would in the settings dialog, to start sharing, as the main window's sharing
// button does, and to drag the other screens into place on the layout canvas.
//
//   korvane-command settings SHARE_NAME [PASSWORD]   an UpdateSettings command
//   korvane-command sharing on|off                   a SetSharing command
//   korvane-command row                              an ApplyScreenLayout command: the layout of the
//                                                    core's status with the other machines' screens in
//                                                    one row right of this machine's, in status order
//
// Exit code 0 when the file was written, 1 when it was not, 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core_ipc/core_command.hpp"
#include "core_ipc/core_status.hpp"

namespace {

using namespace korvane;

std::optional<core_ipc::CoreCommand> parse(int argc, char** argv) {
    using namespace korvane::core_ipc;
    if (argc < 3) return std::nullopt;
    const std::string_view verb = argv[1];
    if (verb == "settings" && argc <= 4) return UpdateSettings{argv[2], argc == 4 ? argv[3] : ""};
    if (verb == "sharing" && argc == 3) {
        const std::string_view state = argv[2];
        if (state == "on" || state == "off") return SetSharing{state == "on"};
    }
    return std::nullopt;
}

// Exit code 1 (with its reason) when there is no status or it has no screen of this machine.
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
        fmt::print(stderr, "usage: korvane-command settings SHARE_NAME [PASSWORD]\n"
                           "       korvane-command sharing on|off\n"
                           "       korvane-command row\n");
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
