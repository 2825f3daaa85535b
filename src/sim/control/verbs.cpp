#include "sim/control/verbs.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace korvane::sim {

namespace {

ControlReply ok(std::vector<std::string> values = {}) { return ControlReply{std::nullopt, std::move(values)}; }

ControlReply screen(Machine& machine, std::span<const std::string>) {
    auto m = machine.display().virtual_screen_metrics();
    return ok({fmt::format("{}x{}", m.cx, m.cy)});
}

ControlReply dpi(Machine& machine, std::span<const std::string>) {
    return ok({std::to_string(machine.display().dpi_for_system())});
}

constexpr ControlVerb kVerbs[] = {
    {"screen", "", "the virtual screen as the system metrics report it: WIDTHxHEIGHT", 0, 0, screen},
    {"dpi", "", "the system DPI", 0, 0, dpi},
};

std::string argument_count_text(std::size_t n) {
    if (n == 0) return "no arguments";
    return n == 1 ? "1 argument" : fmt::format("{} arguments", n);
}

}  // namespace

std::span<const ControlVerb> control_verbs() { return kVerbs; }

ControlReply answer_control_request(Machine& machine, std::string_view line) {
    auto request = parse_control_request(line);
    if (!request) return ControlReply{request.error().text, {}};
    auto verbs = control_verbs();
    auto verb = std::find_if(verbs.begin(), verbs.end(), [&](const ControlVerb& v) { return v.name == request->verb; });
    if (verb == verbs.end()) return ControlReply{fmt::format("unknown verb \"{}\"", escape_token(request->verb)), {}};
    const auto n = request->args.size();
    if (n < verb->min_args || n > verb->max_args) {
        const auto wanted = verb->min_args == verb->max_args
                                ? argument_count_text(verb->min_args)
                                : fmt::format("{} to {} arguments", verb->min_args, verb->max_args);
        return ControlReply{fmt::format("\"{}\" takes {}, not {}", verb->name, wanted, n), {}};
    }
    return verb->run(machine, request->args);
}

}  // namespace korvane::sim
