#pragma once
// This machine's keyboards and mice as the core reports them: one entry per raw input keyboard or
// mouse, with an id that stays the same while Windows reports the same device path, a readable name
// from the device's registry values, and the user's sharing choice; a kind without any device gets
// its system entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/input_devices.hpp"
#include "protocol/wire_types.hpp"
#include "win/input_device_system.hpp"

namespace korvane::input_devices {

// SipHash-1-3 (keys 0) of the path's UTF-8 bytes and one 0xFF, as 16 lower-case hexadecimal digits.
std::string device_id_for_path(std::string_view path);

// The registry key under SYSTEM\CurrentControlSet\Enum for a device path: the path without its
// "\\?\" or "\??\" prefix and its "#{...}" interface suffix, '#' trimmed at both ends and then turned
// into '\'. Empty when nothing is left.
std::string registry_key_for_path(std::string_view path);

// A registry value as a name: text types only (REG_MULTI_SZ with its separators turned into line
// feeds), NULs and white space trimmed, the part after the last ';' trimmed again. Empty otherwise.
std::string name_from_registry_value(const win::RegistryValue& value);

// Appends the system entry of the kind when the list holds no device of it.
void ensure_system_device(std::vector<protocol::InputDeviceInfo>& devices, protocol::InputDeviceKind kind);

// The whole list: found devices, system entries, duplicates dropped, repeated names numbered, sorted
// (keyboards first, then by name, then by id) and marked shared unless withheld. Never fails.
std::vector<protocol::InputDeviceInfo> enumerate_input_devices(win::InputDeviceSystem& system,
                                                               const config::WithheldInputDevices& withheld);

}  // namespace korvane::input_devices
