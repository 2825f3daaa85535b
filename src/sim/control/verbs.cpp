#include "sim/control/verbs.hpp"

#include <algorithm>

#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "sim/control/desktop_verbs.hpp"
#include "sim/control/device_verbs.hpp"
#include "sim/control/image_verbs.hpp"
#include "sim/control/file_verbs.hpp"
#include "sim/control/window_verbs.hpp"

namespace korvane::sim {

namespace {

ControlReply ok(std::vector<std::string> values = {}) { return ControlReply{std::nullopt, std::move(values)}; }

ControlReply screen(Machine& machine, std::span<const std::string>) {
    auto m = machine.display().virtual_screen_metrics();
    if (m.x == 0 && m.y == 0) return ok({fmt::format("{}x{}", m.cx, m.cy)});
    return ok({fmt::format("{}x{}@{},{}", m.cx, m.cy, m.x, m.y)});
}

ControlReply dpi(Machine& machine, std::span<const std::string>) {
    return ok({std::to_string(machine.display().dpi_for_system())});
}

// With a mode, the display goes into it; the reply is the state either way.
ControlReply display_power(Machine& machine, std::span<const std::string> args) {
    auto& display = machine.display();
    if (!args.empty()) {
        auto mode = display_power_mode(args[0]);
        if (!mode) return {"the display power is on, off or failing", {}};
        display.set_display_power(*mode);
    }
    return ok({fmt::format("power={}", display_power_mode_name(display.display_power())),
               fmt::format("opens={}", display.display_opens()),
               fmt::format("queries={}", display.display_power_queries())});
}

ControlReply copy_text(Machine& machine, std::span<const std::string> args) {
    if (auto st = machine.clipboard().copy_text(args[0]); !st) return {st.error().text, {}};
    return ok();
}

// Text too long for one command-line argument comes from a file.
ControlReply copy_text_file(Machine& machine, std::span<const std::string> args) {
    std::ifstream in(args[0], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return {fmt::format("cannot read {}", args[0]), {}};
    return copy_text(machine, std::span<const std::string>(&text, 1));
}

ControlReply paste_text(Machine& machine, std::span<const std::string>) {
    auto text = machine.clipboard().paste_text();
    if (!text) return {text.error().text, {}};
    return ok({std::move(*text)});
}

ControlReply paste_text_file(Machine& machine, std::span<const std::string> args) {
    auto text = machine.clipboard().paste_text();
    if (!text) return {text.error().text, {}};
    std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
    out << *text;
    out.close();
    if (!out) return {fmt::format("cannot write {}", args[0]), {}};
    return ok({std::to_string(text->size())});
}

ControlReply clipboard_state(Machine& machine, std::span<const std::string>) {
    const auto state = machine.clipboard().state();
    return ok({fmt::format("sequence={}", state.sequence), fmt::format("formats={}", fmt::join(state.formats, ",")),
               fmt::format("owner={:#x}", state.owner.value), fmt::format("open={}", state.open)});
}

constexpr ControlVerb kVerbs[] = {
    {"screen", "", "the virtual screen as the system metrics report it: WIDTHxHEIGHT[@X,Y]", 0, 0, screen},
    {"dpi", "", "the system DPI", 0, 0, dpi},
    {"display-power", "[on|off|failing]",
     "switches the display's power state (failing: its query fails); power=MODE opens=N queries=N", 0, 1,
     display_power},
    {"copy-text", "TEXT", "the user copies TEXT in a program", 1, 1, copy_text},
    {"copy-text-file", "PATH", "the user copies the text that the file PATH holds", 1, 1, copy_text_file},
    {"paste-text", "", "a program pastes: the clipboard's text", 0, 0, paste_text},
    {"paste-text-file", "PATH", "a program pastes the clipboard's text into the file PATH: its length in bytes", 1, 1,
     paste_text_file},
    {"clipboard-state", "", "sequence=N formats=F,F... owner=HWND open=BOOL", 0, 0, clipboard_state},
};

std::string argument_count_text(std::size_t n) {
    if (n == 0) return "no arguments";
    return n == 1 ? "1 argument" : fmt::format("{} arguments", n);
}

}  // namespace

std::span<const ControlVerb> control_verbs() {
    static const std::vector<ControlVerb> all = [] {
        std::vector<ControlVerb> v(std::begin(kVerbs), std::end(kVerbs));
        for (auto table : {desktop_control_verbs(), device_control_verbs(), file_control_verbs(), image_control_verbs(),
                           window_control_verbs()}) {
            v.insert(v.end(), table.begin(), table.end());
        }
        return v;
    }();
    return all;
}

ControlReply answer_control_request(Machine& machine, std::string_view line) {
    auto request = parse_control_request(line);
    if (!request) return ControlReply{request.error().text, {}};
    auto verbs = control_verbs();
    auto verb = std::find_if(verbs.begin(), verbs.end(), [&](const ControlVerb& v) { return v.name == request->verb; });
    if (verb == verbs.end()) return ControlReply{fmt::format("unknown verb \"{}\"", escape_token(request->verb)), {}};
    const auto n = request->args.size();
    if (n < verb->min_args || n > verb->max_args) {
        const auto wanted = verb->min_args == verb->max_args ? argument_count_text(verb->min_args)
                            : verb->max_args == kAnyArgumentCount
                                ? fmt::format("at least {}", argument_count_text(verb->min_args))
                                : fmt::format("{} to {} arguments", verb->min_args, verb->max_args);
        return ControlReply{fmt::format("\"{}\" takes {}, not {}", verb->name, wanted, n), {}};
    }
    return verb->run(machine, request->args);
}

}  // namespace korvane::sim
