// korvane-command: writes one command file for the core of this user (the data folder of the
// environment), exactly as the GUI writes it. Used by the run script to give its simulated machines a
// share name, as a user would in the settings dialog, and to start sharing, as the main window's
// sharing button does.
//
//   korvane-command settings SHARE_NAME [PASSWORD]   an UpdateSettings command
//   korvane-command sharing on|off                   a SetSharing command
//
// Exit code 0 when the file was written, 1 when it was not, 2 on a usage error.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core_ipc/core_command.hpp"

namespace {

std::optional<korvane::core_ipc::CoreCommand> parse(int argc, char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane;
    const auto command = parse(argc, argv);
    if (!command) {
        fmt::print(stderr, "usage: korvane-command settings SHARE_NAME [PASSWORD]\n"
                           "       korvane-command sharing on|off\n");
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
