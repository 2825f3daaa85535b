#include "sim/machine/machine.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

namespace korvane::sim {

namespace {

template <class T>
std::optional<T> parse_number(std::string_view text) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::string_view> variable(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string_view(v);
}

}  // namespace

std::optional<win::VirtualScreenMetrics> parse_screen_variable(std::string_view text) {
    win::VirtualScreenMetrics m;
    if (auto at = text.find('@'); at != std::string_view::npos) {
        auto origin = text.substr(at + 1);
        text = text.substr(0, at);
        auto comma = origin.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        auto ox = parse_number<int>(origin.substr(0, comma));
        auto oy = parse_number<int>(origin.substr(comma + 1));
        if (!ox || !oy) return std::nullopt;
        m.x = *ox;
        m.y = *oy;
    }
    auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto w = parse_number<int>(text.substr(0, x));
    auto h = parse_number<int>(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    m.cx = *w;
    m.cy = *h;
    return m;
}

std::optional<unsigned> parse_dpi_variable(std::string_view text) {
    return parse_number<unsigned>(text);
}

MachineSetup machine_setup_from_environment() {
    MachineSetup setup;
    if (auto text = variable(kScreenVariable)) {
        if (auto screen = parse_screen_variable(*text)) setup.display.screen = *screen;
    }
    if (auto text = variable(kDpiVariable)) {
        if (auto dpi = parse_dpi_variable(*text)) setup.display.dpi = *dpi;
    }
    return setup;
}

Machine::Machine(MachineSetup setup)
    : display_(setup.display), desktop_(display_, setup.desktop), clipboard_(system_clock(), &desktop_) {}

win::Platform Machine::platform() {
    return win::Platform{
        .display = display_,
        .input = desktop_,
        .windows = desktop_,
        .clipboard = clipboard_,
        .ole = clipboard_,
        .capture = display_,
        .devices = devices_,
        .power = display_,
    };
}

}  // namespace korvane::sim
