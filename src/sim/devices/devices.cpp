#include "sim/devices/devices.hpp"

#include <algorithm>

#include "win/wide_string.hpp"

namespace korvane::sim {

namespace {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::u16string lower16(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

}  // namespace

bool InputDevices::failing(DeviceCall call, std::uint32_t& code) {
    auto it = failures_.find(call);
    if (it == failures_.end() || it->second.remaining == 0) return false;
    if (it->second.remaining > 0) --it->second.remaining;
    code = it->second.code;
    return true;
}

win::WinResult<std::uint32_t> InputDevices::raw_input_device_count() {
    std::lock_guard lock(mu_);
    std::uint32_t code = 0;
    if (failing(DeviceCall::GetRawInputDeviceList, code)) return std::unexpected(win::WinError{code});
    return static_cast<std::uint32_t>(devices_.size());
}

win::WinResult<std::vector<win::RawInputDeviceEntry>> InputDevices::raw_input_device_list(std::uint32_t count) {
    std::lock_guard lock(mu_);
    std::uint32_t code = 0;
    if (failing(DeviceCall::GetRawInputDeviceList, code) || failing(DeviceCall::GetRawInputDeviceListRead, code)) {
        return std::unexpected(win::WinError{code});
    }
    if (count < devices_.size()) return std::unexpected(win::WinError{kErrorInsufficientBuffer});
    std::vector<win::RawInputDeviceEntry> out;
    for (const auto& [handle, d] : devices_) out.push_back({handle, d.type});
    return out;
}

win::WinResult<std::uint32_t> InputDevices::raw_input_device_name_length(std::uint64_t device) {
    std::lock_guard lock(mu_);
    std::uint32_t code = 0;
    if (failing(DeviceCall::GetRawInputDeviceInfo, code)) return std::unexpected(win::WinError{code});
    for (const auto& [handle, d] : devices_) {
        if (handle == device) return d.path.empty() ? 0u : static_cast<std::uint32_t>(d.path.size() + 1);
    }
    return std::unexpected(win::WinError{win::kErrorInvalidParameter});
}

win::WinResult<std::u16string> InputDevices::raw_input_device_name(std::uint64_t device, std::uint32_t length) {
    std::lock_guard lock(mu_);
    std::uint32_t code = 0;
    if (failing(DeviceCall::GetRawInputDeviceInfo, code)) return std::unexpected(win::WinError{code});
    for (const auto& [handle, d] : devices_) {
        if (handle != device) continue;
        if (length < d.path.size() + 1) return std::unexpected(win::WinError{kErrorInsufficientBuffer});
        return d.path + u'\0';
    }
    return std::unexpected(win::WinError{win::kErrorInvalidParameter});
}

win::WinResult<win::RegistryKey> InputDevices::reg_open_local_machine_key(std::u16string_view path) {
    std::lock_guard lock(mu_);
    std::uint32_t code = 0;
    if (failing(DeviceCall::RegOpenKeyEx, code)) return std::unexpected(win::WinError{code});
    std::string key = lower(win::to_utf8(path));
    if (!registry_.contains(key)) return std::unexpected(win::WinError{kErrorFileNotFound});
    const std::uint64_t handle = next_key_++;
    open_[handle] = std::move(key);
    return win::RegistryKey{handle};
}

win::WinResult<win::RegistryValue> InputDevices::reg_query_value(win::RegistryKey key, std::u16string_view name) {
    std::lock_guard lock(mu_);
    std::uint32_t code = 0;
    if (failing(DeviceCall::RegQueryValueEx, code)) return std::unexpected(win::WinError{code});
    auto open = open_.find(key.value);
    if (open == open_.end()) return std::unexpected(win::WinError{6});  // ERROR_INVALID_HANDLE
    const auto& values = registry_[open->second];
    auto it = values.find(lower16(name));
    if (it == values.end()) return std::unexpected(win::WinError{kErrorFileNotFound});
    return it->second;
}

void InputDevices::reg_close_key(win::RegistryKey key) {
    std::lock_guard lock(mu_);
    open_.erase(key.value);
}

std::uint64_t InputDevices::plug(SimInputDevice device) {
    std::lock_guard lock(mu_);
    const std::uint64_t handle = next_handle_++;
    devices_.emplace_back(handle, std::move(device));
    return handle;
}

bool InputDevices::unplug(std::uint64_t handle) {
    std::lock_guard lock(mu_);
    return std::erase_if(devices_, [&](const auto& d) { return d.first == handle; }) > 0;
}

void InputDevices::set_registry_value(const std::string& key, const std::string& name, win::RegistryValue value) {
    std::lock_guard lock(mu_);
    registry_[lower(key)][lower16(win::to_utf16(name))] = std::move(value);
}

std::vector<std::pair<std::uint64_t, SimInputDevice>> InputDevices::devices() {
    std::lock_guard lock(mu_);
    return devices_;
}

void InputDevices::fail_calls(DeviceCall call, int count, std::uint32_t error_code) {
    std::lock_guard lock(mu_);
    failures_[call] = {count, error_code};
}

std::size_t InputDevices::open_keys() {
    std::lock_guard lock(mu_);
    return open_.size();
}

}  // namespace korvane::sim
