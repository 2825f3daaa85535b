#include "sim/control/device_verbs.hpp"

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "sim/machine/machine.hpp"
#include "win/wide_string.hpp"

namespace korvane::sim {

namespace {

ControlReply ok(std::vector<std::string> values = {}) { return ControlReply{std::nullopt, std::move(values)}; }

std::optional<std::uint32_t> device_type(std::string_view name) {
    if (name == "keyboard") return win::kRimTypeKeyboard;
    if (name == "mouse") return win::kRimTypeMouse;
    if (name == "hid") return win::kRimTypeHid;
    return std::nullopt;
}

std::string_view type_name(std::uint32_t type) {
    if (type == win::kRimTypeKeyboard) return "keyboard";
    if (type == win::kRimTypeMouse) return "mouse";
    return "hid";
}

std::optional<std::uint32_t> value_type(std::string_view name) {
    if (name == "sz") return win::kRegSz;
    if (name == "expand_sz") return win::kRegExpandSz;
    if (name == "multi_sz") return win::kRegMultiSz;
    if (name == "binary") return win::kRegBinary;
    if (name == "dword") return win::kRegDword;
    return std::nullopt;
}

ControlReply plug_device(Machine& machine, std::span<const std::string> args) {
    auto type = device_type(args[0]);
    if (!type) return {fmt::format("KIND must be keyboard, mouse or hid, not \"{}\"", escape_token(args[0])), {}};
    return ok({std::to_string(machine.devices().plug({*type, win::to_utf16(args[1])}))});
}

ControlReply unplug_device(Machine& machine, std::span<const std::string> args) {
    std::uint64_t handle = 0;
    const auto* end = args[0].data() + args[0].size();
    if (auto r = std::from_chars(args[0].data(), end, handle); r.ec != std::errc{} || r.ptr != end) {
        return {fmt::format("HANDLE must be a number, not \"{}\"", escape_token(args[0])), {}};
    }
    if (!machine.devices().unplug(handle)) return {fmt::format("no device {}", handle), {}};
    return ok();
}

ControlReply raw_devices(Machine& machine, std::span<const std::string>) {
    std::vector<std::string> out;
    for (const auto& [handle, d] : machine.devices().devices()) {
        out.push_back(fmt::format("{}={}:{}", handle, type_name(d.type), win::to_utf8(d.path)));
    }
    return ok(std::move(out));
}

// The text as stored: a NUL is appended, as the registry keeps text values.
ControlReply registry_value(Machine& machine, std::span<const std::string> args) {
    auto type = value_type(args[2]);
    if (!type) {
        return {fmt::format("TYPE must be sz, expand_sz, multi_sz, binary or dword, not \"{}\"", escape_token(args[2])),
                {}};
    }
    machine.devices().set_registry_value(args[0], args[1], {*type, win::to_utf16(args[3]) + u'\0'});
    return ok();
}

constexpr ControlVerb kVerbs[] = {
    {"plug-device", "KIND PATH", "a keyboard, mouse or hid device with the interface path PATH appears: its handle", 2, 2,
     plug_device},
    {"unplug-device", "HANDLE", "the device goes away", 1, 1, unplug_device},
    {"raw-devices", "", "the raw input devices: HANDLE=KIND:PATH ...", 0, 0, raw_devices},
    {"registry-value", "KEY NAME TYPE TEXT", "sets the value NAME of HKEY_LOCAL_MACHINE\\KEY (%00 for NULs)", 4, 4,
     registry_value},
};

}  // namespace

std::span<const ControlVerb> device_control_verbs() { return kVerbs; }

}  // namespace korvane::sim
