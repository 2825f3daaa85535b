#pragma once
// The simulated machine's raw input devices and the registry values under
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum that name them. Tests plug devices in and out, set
// values of any type and make calls fail; the core lists the devices through the seam.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win/input_device_system.hpp"

namespace korvane::sim {

enum class DeviceCall : std::uint8_t {
    GetRawInputDeviceList,      // both calls
    GetRawInputDeviceListRead,  // the second call only
    GetRawInputDeviceInfo,      // both calls
    RegOpenKeyEx,
    RegQueryValueEx,
};

struct SimInputDevice {
    std::uint32_t type = win::kRimTypeKeyboard;
    std::u16string path;  // as GetRawInputDeviceInfoW gives it (a NUL is appended)
};

class InputDevices final : public win::InputDeviceSystem {
public:
    // The seam.
    win::WinResult<std::uint32_t> raw_input_device_count() override;
    win::WinResult<std::vector<win::RawInputDeviceEntry>> raw_input_device_list(std::uint32_t count) override;
    win::WinResult<std::uint32_t> raw_input_device_name_length(std::uint64_t device) override;
    win::WinResult<std::u16string> raw_input_device_name(std::uint64_t device, std::uint32_t length) override;
    win::WinResult<win::RegistryKey> reg_open_local_machine_key(std::u16string_view path) override;
    win::WinResult<win::RegistryValue> reg_query_value(win::RegistryKey key, std::u16string_view name) override;
    void reg_close_key(win::RegistryKey key) override;

    // The driver API. A device gets a handle of its own; the list keeps the order of plugging in.
    std::uint64_t plug(SimInputDevice device);
    bool unplug(std::uint64_t handle);
    // Under HKEY_LOCAL_MACHINE; `key` is the full path, case-insensitive as on Windows.
    void set_registry_value(const std::string& key, const std::string& name, win::RegistryValue value);
    std::vector<std::pair<std::uint64_t, SimInputDevice>> devices();
    // The next `count` calls (all when negative) fail with `error_code`.
    void fail_calls(DeviceCall call, int count, std::uint32_t error_code);
    std::size_t open_keys();

private:
    struct Failure {
        int remaining = 0;
        std::uint32_t code = 0;
    };
    // Under mu_: true when this call is to fail, with its code in `code`.
    bool failing(DeviceCall call, std::uint32_t& code);

    std::mutex mu_;
    std::uint64_t next_handle_ = 0x10001;
    std::vector<std::pair<std::uint64_t, SimInputDevice>> devices_;
    std::map<std::string, std::map<std::u16string, win::RegistryValue>> registry_;  // lower-cased keys
    std::map<std::uint64_t, std::string> open_;
    std::uint64_t next_key_ = 0x80000100;
    std::map<DeviceCall, Failure> failures_;
};

}  // namespace korvane::sim
