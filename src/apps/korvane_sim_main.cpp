// korvane-sim: drives this user's simulated machine (the one the core of the data folder in the
// environment serves) through its control channel: one verb and its arguments per call.
//
//   korvane-sim VERB [ARG...]   prints the reply's values on one line; exit 1 on an error reply
//   korvane-sim --help          lists the verbs
//
// Exit code 2 when the machine cannot be reached or the call is malformed.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "sim/control/client.hpp"
#include "sim/control/server.hpp"
#include "sim/control/verbs.hpp"

namespace {

using namespace korvane;

void print_help() {
    fmt::print("usage: korvane-sim VERB [ARG...]\n"
               "Sends one request to the simulated machine of this user's data folder and prints its reply.\n"
               "Exit code: 0 for a reply, 1 for an error reply, 2 when the machine cannot be reached.\n\n"
               "verbs:\n");
    for (const auto& verb : sim::control_verbs()) {
        auto call = verb.arguments.empty() ? std::string(verb.name) : fmt::format("{} {}", verb.name, verb.arguments);
        fmt::print("  {:<28} {}\n", call, verb.summary);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        fmt::print(stderr, "korvane-sim: no verb given (see --help)\n");
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        print_help();
        return 0;
    }
    auto socket = sim::control_socket_path();
    if (!socket) {
        fmt::print(stderr, "korvane-sim: no data folder (neither XDG_CONFIG_HOME nor HOME is usable)\n");
        return 2;
    }
    sim::ControlRequest request{args[0], {args.begin() + 1, args.end()}};
    auto reply = sim::control_request(*socket, request, sim::control_reply_limit(request.verb));
    if (!reply) {
        fmt::print(stderr, "korvane-sim: {}\n", reply.error().text);
        return 2;
    }
    if (reply->error) {
        fmt::print(stderr, "korvane-sim: {}\n", *reply->error);
        return 1;
    }
    std::string line;
    for (const auto& v : reply->values) line += (line.empty() ? "" : " ") + v;
    if (!reply->values.empty()) fmt::print("{}\n", line);
    return 0;
}
