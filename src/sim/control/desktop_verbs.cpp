// The control verbs of the simulated desktop: physical input and foreign programs on one side, what
// the core injected and what the application received on the other. Queries first let the queued
// input go through the hooks, so a request sees the effects of the ones before it.
#include "sim/control/desktop_verbs.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>

namespace korvane::sim {

namespace {

using Args = std::span<const std::string>;

constexpr std::chrono::seconds kSettleLimit{5};

ControlReply ok(std::vector<std::string> values = {}) { return ControlReply{std::nullopt, std::move(values)}; }
ControlReply error(std::string text) { return ControlReply{std::move(text), {}}; }

// Decimal, or hexadecimal after "0x", with an optional sign.
template <class T>
Result<T> number(std::string_view text, std::string_view what) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    long long v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
        return fail(fmt::format("{} must be a number, not \"{}\"", what, escape_token(text)));
    }
    if (negative) v = -v;
    if (v < static_cast<long long>(std::numeric_limits<T>::min()) || v > static_cast<long long>(std::numeric_limits<T>::max()))
        return fail(fmt::format("{} is out of range: {}", what, escape_token(text)));
    return static_cast<T>(v);
}

Result<bool> down_or_up(std::string_view text) {
    if (text == "down") return true;
    if (text == "up") return false;
    return fail(fmt::format("expected \"down\" or \"up\", not \"{}\"", escape_token(text)));
}

// Parses every argument before acting, so that a faulty request changes nothing.
#define KORVANE_TRY(var, expr)                              \
    auto var##_r = (expr);                                  \
    if (!var##_r) return error(var##_r.error().text);       \
    auto var = *var##_r

ControlReply key(Machine& m, Args a) {
    auto k = physical_key(a[0]);
    if (!k) return error(fmt::format("unknown key \"{}\" (korvane-sim key-names lists them)", escape_token(a[0])));
    KORVANE_TRY(down, down_or_up(a[1]));
    m.desktop().physical_key_event(*k, down);
    return ok();
}

ControlReply key_names(Machine&, Args) {
    auto names = physical_key_names();
    return ok({names.begin(), names.end()});
}

ControlReply key_code(Machine& m, Args a) {
    KORVANE_TRY(vk, number<std::uint16_t>(a[0], "VK"));
    KORVANE_TRY(scan, number<std::uint16_t>(a[1], "SCAN"));
    KORVANE_TRY(ext, number<std::uint8_t>(a[2], "EXT"));
    if (ext > 1) return error("EXT must be 0 or 1");
    KORVANE_TRY(down, down_or_up(a[3]));
    m.desktop().physical_key_event(PhysicalKey{vk, scan, ext == 1}, down);
    return ok();
}

ControlReply move(Machine& m, Args a) {
    KORVANE_TRY(dx, number<std::int32_t>(a[0], "DX"));
    KORVANE_TRY(dy, number<std::int32_t>(a[1], "DY"));
    m.desktop().physical_move(dx, dy);
    return ok();
}

ControlReply move_to(Machine& m, Args a) {
    KORVANE_TRY(x, number<std::int32_t>(a[0], "X"));
    KORVANE_TRY(y, number<std::int32_t>(a[1], "Y"));
    m.desktop().physical_move_to(x, y);
    return ok();
}

ControlReply button(Machine& m, Args a) {
    auto b = physical_button(a[0]);
    if (!b) return error(fmt::format("unknown button \"{}\" (left, right, middle, x1, x2)", escape_token(a[0])));
    KORVANE_TRY(down, down_or_up(a[1]));
    m.desktop().physical_button_event(*b, down);
    return ok();
}

ControlReply wheel(Machine& m, Args a) {
    KORVANE_TRY(delta, number<std::int16_t>(a[0], "DELTA"));
    m.desktop().physical_wheel(delta, false);
    return ok();
}

ControlReply hwheel(Machine& m, Args a) {
    KORVANE_TRY(delta, number<std::int16_t>(a[0], "DELTA"));
    m.desktop().physical_wheel(delta, true);
    return ok();
}

ControlReply move_stream(Machine& m, Args a) {
    KORVANE_TRY(dx, number<std::int32_t>(a[0], "DX"));
    KORVANE_TRY(dy, number<std::int32_t>(a[1], "DY"));
    KORVANE_TRY(rate, number<std::uint32_t>(a[2], "RATE"));
    KORVANE_TRY(count, number<std::uint32_t>(a[3], "COUNT"));
    std::uint32_t sweep = 0;
    if (a.size() > 4) {
        KORVANE_TRY(s, number<std::uint32_t>(a[4], "SWEEP"));
        sweep = s;
    }
    if (rate == 0) return error("RATE must be at least 1");
    m.desktop().start_move_stream(dx, dy, rate, count, sweep);
    return ok();
}

ControlReply teleport(Machine& m, Args a) {
    KORVANE_TRY(x, number<std::int32_t>(a[0], "X"));
    KORVANE_TRY(y, number<std::int32_t>(a[1], "Y"));
    m.desktop().teleport(x, y);
    return ok();
}

ControlReply foreign_key(Machine& m, Args a) {
    win::KeyboardInput k;
    KORVANE_TRY(vk, number<std::uint16_t>(a[0], "VK"));
    KORVANE_TRY(scan, number<std::uint16_t>(a[1], "SCAN"));
    KORVANE_TRY(flags, number<std::uint32_t>(a[2], "FLAGS"));
    std::uint64_t extra = 0;
    if (a.size() > 3) {
        KORVANE_TRY(e, number<std::uint32_t>(a[3], "EXTRA"));
        extra = e;
    }
    k.vk = vk;
    k.scan = scan;
    k.flags = flags;
    k.extra_info = extra;
    win::Input in = k;
    m.desktop().inject_foreign(std::span(&in, 1));
    return ok();
}

ControlReply foreign_mouse(Machine& m, Args a) {
    win::MouseInput mi;
    KORVANE_TRY(dx, number<std::int32_t>(a[0], "DX"));
    KORVANE_TRY(dy, number<std::int32_t>(a[1], "DY"));
    KORVANE_TRY(data, number<std::int32_t>(a[2], "DATA"));
    KORVANE_TRY(flags, number<std::uint32_t>(a[3], "FLAGS"));
    std::uint64_t extra = 0;
    if (a.size() > 4) {
        KORVANE_TRY(e, number<std::uint32_t>(a[4], "EXTRA"));
        extra = e;
    }
    mi.dx = dx;
    mi.dy = dy;
    mi.mouse_data = static_cast<std::uint32_t>(data);
    mi.flags = flags;
    mi.extra_info = extra;
    win::Input in = mi;
    m.desktop().inject_foreign(std::span(&in, 1));
    return ok();
}

ControlReply pointer_settings(Machine& m, Args a) {
    auto& d = m.desktop();
    if (!a.empty()) {
        if (a.size() != 4) return error("\"pointer-settings\" takes no arguments or SPEED T1 T2 ACCEL");
        KORVANE_TRY(speed, number<int>(a[0], "SPEED"));
        KORVANE_TRY(t1, number<int>(a[1], "T1"));
        KORVANE_TRY(t2, number<int>(a[2], "T2"));
        KORVANE_TRY(accel, number<int>(a[3], "ACCEL"));
        d.set_pointer_settings(speed, {t1, t2, accel});
    }
    auto t = d.pointer_thresholds();
    return ok({std::to_string(d.pointer_speed()), std::to_string(t.threshold1), std::to_string(t.threshold2),
               std::to_string(t.acceleration)});
}

ControlReply fail_call(Machine& m, Args a) {
    auto call = desktop_call(a[0]);
    if (!call) return error(fmt::format("unknown call \"{}\"", escape_token(a[0])));
    KORVANE_TRY(count, number<int>(a[1], "COUNT"));
    KORVANE_TRY(code, number<std::uint32_t>(a[2], "CODE"));
    m.desktop().fail_calls(*call, count, code);
    return ok();
}

ControlReply clear_failures(Machine& m, Args) {
    m.desktop().clear_failures();
    return ok();
}

ControlReply slow_send_input(Machine& m, Args a) {
    KORVANE_TRY(us, number<std::uint32_t>(a[0], "MICROSECONDS"));
    m.desktop().slow_send_input(std::chrono::microseconds(us));
    return ok();
}

ControlReply stream_running(Machine& m, Args) { return ok({m.desktop().move_stream_running() ? "running" : "done"}); }

ControlReply settle(Machine& m, Args) {
    if (!m.desktop().settle(kSettleLimit)) return error("the desktop's input queue did not drain in 5 s");
    return ok();
}

Result<std::size_t> start_index(Args a) {
    if (a.empty()) return std::size_t{0};
    auto n = number<std::uint32_t>(a[0], "FROM");
    if (!n) return fail(n.error());
    return std::size_t{*n};
}

ControlReply injected(Machine& m, Args a) {
    KORVANE_TRY(from, start_index(a));
    auto& d = m.desktop();
    d.settle(kSettleLimit);
    std::vector<std::string> out;
    for (const auto& r : d.injected(from)) {
        if (const auto* k = std::get_if<win::KeyboardInput>(&r.input))
            out.push_back(fmt::format("key,{:#x},{:#x},{:#x},{:#x},{},{}", k->vk, k->scan, k->flags, k->extra_info,
                                      r.thread, r.stamp_ns));
        else {
            const auto& mi = std::get<win::MouseInput>(r.input);
            out.push_back(fmt::format("mouse,{},{},{},{:#x},{:#x},{},{}", mi.dx, mi.dy,
                                      static_cast<std::int32_t>(mi.mouse_data), mi.flags, mi.extra_info, r.thread,
                                      r.stamp_ns));
        }
    }
    return ok(std::move(out));
}

ControlReply hook_times(Machine& m, Args a) {
    KORVANE_TRY(from, start_index(a));
    auto& d = m.desktop();
    d.settle(kSettleLimit);
    constexpr std::string_view kKinds[] = {"key", "move", "button", "wheel"};
    std::vector<std::string> out;
    for (const auto& t : d.physical_event_times(from))
        out.push_back(fmt::format("{},{}", kKinds[static_cast<std::size_t>(t.kind)], t.stamp_ns));
    return ok(std::move(out));
}

ControlReply cursor(Machine& m, Args) {
    auto& d = m.desktop();
    d.settle(kSettleLimit);
    auto c = d.cursor();
    return ok({std::to_string(c.pos.x), std::to_string(c.pos.y), std::to_string(c.display_count)});
}

std::string_view message_name(std::uint32_t message) {
    switch (message) {
        case win::kWmKeyDown: return "keydown";
        case win::kWmKeyUp: return "keyup";
        case win::kWmSysKeyDown: return "syskeydown";
        case win::kWmSysKeyUp: return "syskeyup";
        case win::kWmMouseMove: return "move";
        case win::kWmLButtonDown:
        case win::kWmRButtonDown:
        case win::kWmMButtonDown:
        case win::kWmXButtonDown: return "down";
        case win::kWmLButtonUp:
        case win::kWmRButtonUp:
        case win::kWmMButtonUp:
        case win::kWmXButtonUp: return "up";
        case win::kWmMouseWheel: return "wheel";
        case win::kWmMouseHWheel: return "hwheel";
        default: return "other";
    }
}

std::string_view button_name(const ApplicationEvent& e) {
    switch (e.message) {
        case win::kWmLButtonDown:
        case win::kWmLButtonUp: return "left";
        case win::kWmRButtonDown:
        case win::kWmRButtonUp: return "right";
        case win::kWmMButtonDown:
        case win::kWmMButtonUp: return "middle";
        default: return e.xbutton == 2 ? "x2" : "x1";
    }
}

ControlReply application(Machine& m, Args a) {
    KORVANE_TRY(from, start_index(a));
    auto& d = m.desktop();
    d.settle(kSettleLimit);
    std::vector<std::string> out;
    for (const auto& e : d.application_events(from)) {
        auto name = message_name(e.message);
        std::string text;
        if (e.vk != 0 || name.starts_with("key") || name.starts_with("syskey"))
            text = fmt::format("{},{:#x},{:#x},{}", name, e.vk, e.scan, e.extended ? 1 : 0);
        else if (name == "move")
            text = fmt::format("move,{},{}", e.pt.x, e.pt.y);
        else if (name == "down" || name == "up")
            text = fmt::format("{},{},{},{}", name, button_name(e), e.pt.x, e.pt.y);
        else
            text = fmt::format("{},{}", name, e.wheel_delta);
        if (e.injected) text += ",injected";
        out.push_back(std::move(text));
    }
    return ok(std::move(out));
}

ControlReply key_state(Machine& m, Args a) {
    auto& d = m.desktop();
    std::uint16_t vk = 0;
    if (auto k = physical_key(a[0])) {
        vk = k->vk;
    } else {
        auto n = number<std::uint16_t>(a[0], "KEY");
        if (!n) return error(fmt::format("unknown key \"{}\"", escape_token(a[0])));
        vk = *n;
    }
    d.settle(kSettleLimit);
    return ok({d.key_down(vk) ? "down" : "up"});
}

ControlReply button_state(Machine& m, Args a) {
    auto b = physical_button(a[0]);
    if (!b) return error(fmt::format("unknown button \"{}\" (left, right, middle, x1, x2)", escape_token(a[0])));
    auto& d = m.desktop();
    d.settle(kSettleLimit);
    return ok({d.button_down(*b) ? "down" : "up"});
}

ControlReply hooks(Machine& m, Args) {
    auto& d = m.desktop();
    return ok({std::to_string(d.hook_count())});
}

#undef KORVANE_TRY

constexpr ControlVerb kDesktopVerbs[] = {
    {"key", "NAME down|up", "a key of the physical keyboard (a, enter, lshift, f5, ...: see key-names)", 2, 2, key},
    {"key-names", "", "the names of the physical keyboard's keys", 0, 0, key_names},
    {"key-code", "VK SCAN EXT down|up", "a physical key by its codes (EXT 0 or 1)", 4, 4, key_code},
    {"move", "DX DY", "the physical mouse moves by DX, DY counts", 2, 2, move},
    {"move-to", "X Y", "an absolute pointing device moves to the OS point X, Y", 2, 2, move_to},
    {"button", "NAME down|up", "a physical mouse button: left, right, middle, x1, x2", 2, 2, button},
    {"wheel", "DELTA", "the physical wheel turns by DELTA units (120 a notch)", 1, 1, wheel},
    {"hwheel", "DELTA", "the physical horizontal wheel turns by DELTA units", 1, 1, hwheel},
    {"move-stream", "DX DY RATE COUNT [SWEEP]",
     "COUNT physical moves of DX, DY at RATE a second, in the background, turning round every SWEEP moves", 4, 5,
     move_stream},
    {"move-stream-state", "", "whether the move stream still runs: running or done", 0, 0, stream_running},
    {"teleport", "X Y", "the cursor jumps to the OS point X, Y without an input event", 2, 2, teleport},
    {"foreign-key", "VK SCAN FLAGS [EXTRA]", "another program injects a key (SendInput record fields)", 3, 4,
     foreign_key},
    {"foreign-mouse", "DX DY DATA FLAGS [EXTRA]", "another program injects mouse input", 4, 5, foreign_mouse},
    {"pointer-settings", "[SPEED T1 T2 ACCEL]", "sets and prints the pointer speed and acceleration", 0, 4,
     pointer_settings},
    {"fail", "CALL COUNT CODE", "the next COUNT calls (-1: all, 0: none) of CALL fail with CODE", 3, 3, fail_call},
    {"fail-clear", "", "no call fails any more", 0, 0, clear_failures},
    {"slow-send-input", "MICROSECONDS", "every later SendInput call takes MICROSECONDS before it returns (0: at once)",
     1, 1, slow_send_input},
    {"settle", "", "waits until queued input has been through the hooks", 0, 0, settle},
    {"injected", "[FROM]", "SendInput records of the core from index FROM: key,VK,SCAN,FLAGS,EXTRA,THREAD,NS or "
                           "mouse,DX,DY,DATA,FLAGS,EXTRA,THREAD,NS", 0, 1, injected},
    {"hook-times", "[FROM]", "when each physical event from index FROM reached the hooks: KIND,NS (CLOCK_MONOTONIC)",
     0, 1, hook_times},
    {"cursor", "", "the cursor: X Y and the display counter", 0, 0, cursor},
    {"app", "[FROM]", "what the focused application received from index FROM", 0, 1, application},
    {"key-state", "NAME|VK", "whether the key is down", 1, 1, key_state},
    {"button-state", "NAME", "whether the mouse button is down", 1, 1, button_state},
    {"hooks", "", "how many low-level hooks are installed", 0, 0, hooks},
};

}  // namespace

std::span<const ControlVerb> desktop_control_verbs() { return kDesktopVerbs; }

}  // namespace korvane::sim
