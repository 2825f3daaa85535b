// The control verbs of the simulated desktop's windows: an application that takes the foreground or
// closes, what has the foreground and the focus, a class's windows with their input-method contexts,
// the input desktop's switches, a stalled pump and the process's end. Handles are written and read
// as 0x followed by lower-case hexadecimal.
#include "sim/control/window_verbs.hpp"

#include <charconv>

#include <fmt/format.h>

namespace korvane::sim {

namespace {

using Args = std::span<const std::string>;

ControlReply ok(std::vector<std::string> values = {}) { return ControlReply{std::nullopt, std::move(values)}; }
ControlReply error(std::string text) { return ControlReply{std::move(text), {}}; }

std::string handle_text(std::uint64_t v) { return fmt::format("{:#x}", v); }

std::optional<std::uint64_t> handle_of(std::string_view text) {
    if (!text.starts_with("0x")) return std::nullopt;
    text.remove_prefix(2);
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

ControlReply bad_handle(std::string_view text) {
    return error(fmt::format("a handle is 0x and hexadecimal digits, not \"{}\"", escape_token(text)));
}

std::string window_line(const Desktop::WindowInfo& w) {
    return fmt::format("hwnd={} title={} visible={} pos={},{} size={}x{} topmost={} alpha={} ime={}",
                       handle_text(w.handle.value), escape_token(w.title), w.visible, w.pos.x, w.pos.y, w.size.x,
                       w.size.y, w.topmost, w.alpha, handle_text(w.ime.value));
}

ControlReply open_window(Machine& m, Args a) {
    return ok({handle_text(m.desktop().open_application_window(a[0]).value)});
}

ControlReply close_window(Machine& m, Args a) {
    auto h = handle_of(a[0]);
    if (!h) return bad_handle(a[0]);
    if (!m.desktop().close_window(win::WindowHandle{*h})) return error(fmt::format("no window {}", a[0]));
    return ok();
}

ControlReply focus(Machine& m, Args) {
    const auto f = m.desktop().focus_state();
    return ok({fmt::format("foreground={}", handle_text(f.foreground.value)),
               fmt::format("active={}", handle_text(f.active.value)), fmt::format("focus={}", handle_text(f.focus.value))});
}

ControlReply windows(Machine& m, Args a) {
    std::vector<std::string> out;
    for (const auto& w : m.desktop().windows_of_class(a[0])) out.push_back(window_line(w));
    return ok(std::move(out));
}

ControlReply window(Machine& m, Args a) {
    auto h = handle_of(a[0]);
    if (!h) return bad_handle(a[0]);
    auto w = m.desktop().window_info(win::WindowHandle{*h});
    if (!w) return error(fmt::format("no window {}", a[0]));
    return ok({window_line(*w)});
}

ControlReply ime_cancels(Machine& m, Args a) {
    auto h = handle_of(a[0]);
    if (!h) return bad_handle(a[0]);
    return ok({std::to_string(m.desktop().ime_cancels(win::ImeContext{*h}))});
}

ControlReply input_desktop(Machine& m, Args a) {
    std::u16string name(a[0].begin(), a[0].end());
    for (unsigned char c : a[0])
        if (c >= 0x80) return error("the desktop's name is ASCII here");
    m.desktop().switch_input_desktop(std::move(name));
    return ok();
}

ControlReply deny_input_desktop(Machine& m, Args a) {
    std::uint32_t code = 0;
    auto [end, ec] = std::from_chars(a[0].data(), a[0].data() + a[0].size(), code);
    if (a[0].empty() || ec != std::errc{} || end != a[0].data() + a[0].size())
        return error(fmt::format("CODE must be a number, not \"{}\"", escape_token(a[0])));
    m.desktop().deny_input_desktop(code);
    return ok();
}

ControlReply stall_thread(Machine& m, Args a) {
    if (a[1] != "on" && a[1] != "off") return error("expected \"on\" or \"off\"");
    if (!m.desktop().stall_window_thread(a[0], a[1] == "on"))
        return error(fmt::format("no window of class {}", escape_token(a[0])));
    return ok();
}

ControlReply terminated(Machine& m, Args) {
    const auto code = m.desktop().terminated();
    return ok({code ? std::to_string(*code) : "none"});
}

constexpr ControlVerb kVerbs[] = {
    {"open-window", "TITLE", "an application opens a window that takes the foreground: its handle", 1, 1, open_window},
    {"close-window", "HWND", "the window closes, its input-method context with it", 1, 1, close_window},
    {"focus", "", "foreground=HWND active=HWND focus=HWND", 0, 0, focus},
    {"windows", "CLASS",
     "the windows of the class: hwnd= title= visible= pos=X,Y size=WxH topmost= alpha= ime=HIMC each", 1, 1, windows},
    {"window", "HWND", "one window, as windows shows it", 1, 1, window},
    {"ime-cancels", "HIMC", "how often the context's composition was cancelled", 1, 1, ime_cancels},
    {"input-desktop", "NAME", "the input desktop switches to NAME (Default is the user's)", 1, 1, input_desktop},
    {"deny-input-desktop", "CODE", "the input desktop becomes one that OpenInputDesktop fails for with CODE", 1, 1,
     deny_input_desktop},
    {"stall-thread", "CLASS on|off",
     "the pump of the thread owning the class's first window stops (its hooks time out) or runs again", 2, 2,
     stall_thread},
    {"terminated", "", "the exit code TerminateProcess was called with, or none", 0, 0, terminated},
};

}  // namespace

std::span<const ControlVerb> window_control_verbs() { return kVerbs; }

}  // namespace korvane::sim
