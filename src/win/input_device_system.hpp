#pragma once
// The seam of the input-device list: the raw input device list (GetRawInputDeviceList), each
// device's interface path (GetRawInputDeviceInfoW with RIDI_DEVICENAME) and the device's values under
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum (RegOpenKeyExW with KEY_READ, RegQueryValueExW,
// RegCloseKey). One member per call; the two-call size-then-read forms keep both calls, since either
// can fail on its own.
#include <cstdint>
#include <string>
#include <vector>

#include "win/desktop_input.hpp"
#include "win/registry.hpp"  // the value types
#include "win/window_system.hpp"

namespace korvane::win {

// RAWINPUTDEVICELIST.dwType: kRimTypeMouse, kRimTypeKeyboard (desktop_input.hpp) and this.
inline constexpr std::uint32_t kRimTypeHid = 2;

// RIDI_DEVICENAME
inline constexpr std::uint32_t kRidiDeviceName = 0x20000007;

// One RAWINPUTDEVICELIST entry (16 bytes on 64-bit Windows).
struct RawInputDeviceEntry {
    std::uint64_t handle = 0;
    std::uint32_t type = 0;
    friend bool operator==(const RawInputDeviceEntry&, const RawInputDeviceEntry&) = default;
};

// An open registry key.
struct RegistryKey {
    std::uint64_t value = 0;
};

// A value as RegQueryValueExW gives it: its type and its data, for text types as UTF-16 units
// (terminating NULs included, as stored).
struct RegistryValue {
    std::uint32_t type = 0;
    std::u16string data;
};

class InputDeviceSystem {
public:
    virtual ~InputDeviceSystem() = default;

    // GetRawInputDeviceList with a null buffer: the number of devices.
    virtual WinResult<std::uint32_t> raw_input_device_count() = 0;
    // GetRawInputDeviceList with room for `count` entries.
    virtual WinResult<std::vector<RawInputDeviceEntry>> raw_input_device_list(std::uint32_t count) = 0;
    // GetRawInputDeviceInfoW(RIDI_DEVICENAME) with a null buffer: the name's length in UTF-16 units.
    virtual WinResult<std::uint32_t> raw_input_device_name_length(std::uint64_t device) = 0;
    // GetRawInputDeviceInfoW(RIDI_DEVICENAME) with room for `length` units.
    virtual WinResult<std::u16string> raw_input_device_name(std::uint64_t device, std::uint32_t length) = 0;

    // RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ).
    virtual WinResult<RegistryKey> reg_open_local_machine_key(std::u16string_view path) = 0;
    // RegQueryValueExW(key, name).
    virtual WinResult<RegistryValue> reg_query_value(RegistryKey key, std::u16string_view name) = 0;
    virtual void reg_close_key(RegistryKey key) = 0;
};

}  // namespace korvane::win
