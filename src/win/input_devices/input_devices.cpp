#include "win/input_devices/input_devices.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "util/siphash.hpp"
#include "util/text.hpp"
#include "win/wide_string.hpp"

namespace korvane::input_devices {

namespace {

using protocol::InputDeviceInfo;
using protocol::InputDeviceKind;

constexpr std::string_view kEnumRoot = "SYSTEM\\CurrentControlSet\\Enum\\";

std::string_view trim_nuls(std::string_view s) {
    while (!s.empty() && s.front() == '\0') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    return s;
}

std::string_view trim_name(std::string_view s) { return trim(trim_nuls(s)); }

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Words joined by single spaces, ASCII lower-cased.
std::string normalised(std::string_view name) {
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && is_ascii_space(name[i])) ++i;
        if (i == name.size()) break;
        if (!out.empty()) out.push_back(' ');
        while (i < name.size() && !is_ascii_space(name[i])) {
            char c = name[i++];
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    return out;
}

bool generic_name(std::string_view normal) {
    static constexpr std::string_view kWords[] = {"receiver", "hid-compliant", "hid keyboard", "hid mouse", "wireless"};
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](std::string_view w) { return normal.find(w) != std::string_view::npos; });
}

std::optional<std::string> registry_name(win::InputDeviceSystem& system, std::string_view path) {
    const std::string key_path = registry_key_for_path(path);
    if (key_path.empty()) return std::nullopt;
    auto key = system.reg_open_local_machine_key(win::to_utf16(std::string(kEnumRoot) + key_path));
    if (!key) return std::nullopt;
    std::optional<std::string> name;
    for (std::u16string_view value_name : {u"FriendlyName", u"DeviceDesc"}) {
        auto value = system.reg_query_value(*key, value_name);
        if (!value) continue;
        if (auto text = name_from_registry_value(*value); !text.empty()) {
            name = std::move(text);
            break;
        }
    }
    system.reg_close_key(*key);
    return name;
}

// The device path, trailing NULs removed; none when a call fails or the name is empty.
std::optional<std::string> device_path(win::InputDeviceSystem& system, std::uint64_t device) {
    auto length = system.raw_input_device_name_length(device);
    if (!length || *length == 0) return std::nullopt;
    auto units = system.raw_input_device_name(device, *length);
    if (!units) return std::nullopt;
    std::string path = win::to_utf8(*units);
    while (!path.empty() && path.back() == '\0') path.pop_back();
    return path;
}

std::vector<win::RawInputDeviceEntry> raw_devices(win::InputDeviceSystem& system) {
    auto count = system.raw_input_device_count();
    if (!count || *count == 0) return {};
    auto list = system.raw_input_device_list(*count);
    if (!list) return {};
    return std::move(*list);
}

}  // namespace

std::string device_id_for_path(std::string_view path) {
    SipHasher13 h;
    h.write(path);
    h.write_u8(0xFF);
    return fmt::format("{:016x}", h.finish());
}

std::string registry_key_for_path(std::string_view path) {
    std::string_view p = trim_name(path);
    if (p.starts_with("\\\\?\\")) {
        p.remove_prefix(4);
    } else if (p.starts_with("\\??\\")) {
        p.remove_prefix(4);
    }
    if (auto cut = p.find("#{"); cut != std::string_view::npos) p = p.substr(0, cut);
    while (!p.empty() && p.front() == '#') p.remove_prefix(1);
    while (!p.empty() && p.back() == '#') p.remove_suffix(1);
    std::string out(p);
    std::replace(out.begin(), out.end(), '#', '\\');
    return out;
}

std::string name_from_registry_value(const win::RegistryValue& value) {
    if (value.type != win::kRegSz && value.type != win::kRegExpandSz && value.type != win::kRegMultiSz) return {};
    std::string text = win::to_utf8(value.data);
    std::string_view t = trim_name(text);
    std::string joined(t);
    if (value.type == win::kRegMultiSz) std::replace(joined.begin(), joined.end(), '\0', '\n');
    std::string_view s = trim_name(joined);
    if (auto semi = s.rfind(';'); semi != std::string_view::npos) s = s.substr(semi + 1);
    return std::string(trim_name(s));
}

void ensure_system_device(std::vector<InputDeviceInfo>& devices, InputDeviceKind kind) {
    if (std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.kind == kind; })) return;
    if (kind == InputDeviceKind::Keyboard) {
        devices.push_back({"system-keyboard", "System Keyboard", InputDeviceKind::Keyboard, true});
    } else {
        devices.push_back({"system-mouse", "System Mouse", InputDeviceKind::Mouse, true});
    }
}

std::vector<InputDeviceInfo> enumerate_input_devices(win::InputDeviceSystem& system,
                                                     const config::WithheldInputDevices& withheld) {
    std::vector<InputDeviceInfo> devices;
    std::uint32_t keyboards = 0;
    std::uint32_t mice = 0;
    for (const auto& entry : raw_devices(system)) {
        if (entry.type != win::kRimTypeMouse && entry.type != win::kRimTypeKeyboard) continue;
        const bool keyboard = entry.type == win::kRimTypeKeyboard;
        const std::uint32_t number = keyboard ? ++keyboards : ++mice;
        auto path = device_path(system, entry.handle);
        if (!path || trim_name(*path).empty()) continue;
        std::string name = registry_name(system, *path)
                               .value_or(fmt::format("{} {}", keyboard ? "Keyboard" : "Mouse", number));
        devices.push_back({device_id_for_path(*path), std::move(name),
                           keyboard ? InputDeviceKind::Keyboard : InputDeviceKind::Mouse, true});
    }
    ensure_system_device(devices, InputDeviceKind::Keyboard);
    ensure_system_device(devices, InputDeviceKind::Mouse);

    // Several interfaces of one receiver or one generic HID device collapse into their first entry,
    // then each id is kept once.
    std::vector<InputDeviceInfo> kept;
    std::vector<std::pair<InputDeviceKind, std::string>> generic_seen;
    std::vector<std::string> ids_seen;
    for (auto& d : devices) {
        const std::string normal = normalised(d.name);
        if (generic_name(normal)) {
            std::pair<InputDeviceKind, std::string> k{d.kind, normal};
            if (std::find(generic_seen.begin(), generic_seen.end(), k) != generic_seen.end()) continue;
            generic_seen.push_back(std::move(k));
        }
        if (std::find(ids_seen.begin(), ids_seen.end(), d.id) != ids_seen.end()) continue;
        ids_seen.push_back(d.id);
        kept.push_back(std::move(d));
    }

    std::map<std::string, std::size_t> occurrences;
    for (const auto& d : kept) ++occurrences[d.name];
    std::map<std::string, std::size_t> numbered;
    for (auto& d : kept) {
        if (occurrences[d.name] < 2) continue;
        const std::size_t n = ++numbered[d.name];
        d.name = fmt::format("{} ({})", d.name, n);
    }

    std::stable_sort(kept.begin(), kept.end(), [](const InputDeviceInfo& a, const InputDeviceInfo& b) {
        if (a.kind != b.kind) return a.kind == InputDeviceKind::Keyboard;
        if (a.name != b.name) return a.name < b.name;
        return a.id < b.id;
    });
    for (auto& d : kept) d.shared = withheld.empty() || !withheld.contains(d.id);
    return kept;
}

}  // namespace korvane::input_devices
