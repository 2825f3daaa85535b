// korvane-command: writes one command file for the core of this user (the data folder of the
// environment), exactly as the GUI writes it. Used by the run script to give its simulated machines a
// share name, as a user would in the settings dialog.
//
//   korvane-command settings SHARE_NAME [PASSWORD]   an UpdateSettings command
//
// Exit code 0 when the file was written, 1 when it was not, 2 on a usage error.
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core_ipc/core_command.hpp"

int main(int argc, char** argv) {
    using namespace korvane;
    if ((argc != 3 && argc != 4) || std::string_view(argv[1]) != "settings") {
        fmt::print(stderr, "usage: korvane-command settings SHARE_NAME [PASSWORD]\n");
        return 2;
    }
    core_ipc::UpdateSettings settings{argv[2], argc == 4 ? argv[3] : ""};
    auto written = core_ipc::send_core_command(settings);
    if (!written) {
        fmt::print(stderr, "korvane-command: {}\n", written.error().text);
        return 1;
    }
    fmt::print("wrote {}\n", written->string());
    return 0;
}
