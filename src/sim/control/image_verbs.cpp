#include "sim/control/image_verbs.hpp"

#include <charconv>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace korvane::sim {

namespace {

ControlReply ok(std::vector<std::string> values = {}) { return ControlReply{std::nullopt, std::move(values)}; }
ControlReply error(std::string text) { return ControlReply{std::move(text), {}}; }

template <class T>
std::optional<T> parse_number(std::string_view text, int base = 10) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// NAME PATH pairs: the bytes of each format come from a file, since an image rarely fits one argument.
ControlReply copy_formats(Machine& machine, std::span<const std::string> args) {
    if (args.size() % 2 != 0) return error("copy-formats takes NAME PATH pairs");
    std::vector<CopiedFormat> formats;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        std::ifstream in(args[i + 1], std::ios::binary);
        if (!in) return error(fmt::format("cannot read {}", args[i + 1]));
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        formats.push_back(CopiedFormat{args[i], std::move(bytes)});
    }
    if (auto st = machine.clipboard().copy_formats(formats); !st) return error(st.error().text);
    return ok();
}

ControlReply paste_format(Machine& machine, std::span<const std::string> args) {
    auto format = machine.clipboard().format_by_name(args[0]);
    if (!format) return error(fmt::format("unknown clipboard format {}", args[0]));
    PasteRoute route;
    if (args[1] == "win32") route = PasteRoute::Win32;
    else if (args[1] == "ole") route = PasteRoute::Ole;
    else return error("the route is win32 or ole");
    auto bytes = machine.clipboard().paste_format(*format, route);
    if (!bytes) return error(bytes.error().text);
    std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) return error(fmt::format("cannot write {}", args[2]));
    return ok({std::to_string(bytes->size())});
}

ControlReply paint_screen(Machine& machine, std::span<const std::string> args) {
    auto x = parse_number<int>(args[0]), y = parse_number<int>(args[1]);
    auto w = parse_number<int>(args[2]), h = parse_number<int>(args[3]);
    auto rgb = parse_number<std::uint32_t>(args[4], 16);
    if (!x || !y || !w || !h || *w < 0 || *h < 0 || !rgb || args[4].size() != 6) {
        return error("paint-screen takes X Y WIDTH HEIGHT RRGGBB");
    }
    machine.display().paint(*x, *y, *w, *h, *rgb);
    return ok();
}

constexpr ControlVerb kImageVerbs[] = {
    {"copy-formats", "NAME PATH [NAME PATH...]",
     "the user copies an image that a program puts on the clipboard in the named formats (PNG, JFIF, CF_DIB, "
     "...), each read from the file PATH",
     2, 22, copy_formats},
    {"paste-format", "NAME win32|ole PATH",
     "a program pastes the named format by the classic calls or through OLE into the file PATH: its length in bytes",
     3, 3, paste_format},
    {"paint-screen", "X Y WIDTH HEIGHT RRGGBB", "paints a rectangle of the screen (OS coordinates) in one colour", 5, 5,
     paint_screen},
};

}  // namespace

std::span<const ControlVerb> image_control_verbs() { return kImageVerbs; }

}  // namespace korvane::sim
