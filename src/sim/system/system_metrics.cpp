// The simulated machine's display and name. Tests and the demo give a machine another desktop through
// KORVANE_SIM_SCREEN ("1536x864") and KORVANE_SIM_DPI ("120"); without them it is one 1920 x 1080
// screen at 96 dpi. The computer name is this host's name.
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "win/system_metrics.hpp"

namespace korvane::win {

namespace {

std::optional<int> parse_int(std::string_view text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::string_view> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string_view(v);
}

}  // namespace

VirtualScreenMetrics virtual_screen_metrics() {
    VirtualScreenMetrics m{1920, 1080};
    auto text = env("KORVANE_SIM_SCREEN");
    if (!text) return m;
    auto x = text->find('x');
    if (x == std::string_view::npos) return m;
    auto w = parse_int(text->substr(0, x));
    auto h = parse_int(text->substr(x + 1));
    if (w && h) m = {*w, *h};
    return m;
}

unsigned dpi_for_system() {
    auto text = env("KORVANE_SIM_DPI");
    if (!text) return 96;
    auto v = parse_int(*text);
    return v && *v >= 0 ? static_cast<unsigned>(*v) : 96;
}

std::optional<std::string> computer_name() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
    return std::string(buf);
}

}  // namespace korvane::win
