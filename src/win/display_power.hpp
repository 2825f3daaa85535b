#pragma once
// Seam: the display device's power state: CreateFileW on the display device, GetDevicePowerState on
// the handle it gives, CloseHandle; and SetThreadExecutionState, which keeps the system and the
// display awake. One object per machine; the simulated display implements it
// (src/sim/display/), with a driver that switches the display on, off or into failing queries.
#include <cstdint>
#include <string_view>

#include "win/window_system.hpp"

namespace korvane::win {

// A kernel HANDLE; 0 is none.
struct FileHandle {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const FileHandle&, const FileHandle&) = default;
};

// The display device of the first monitor.
inline constexpr std::string_view kDisplayDevicePath = R"(\\.\DISPLAY1)";

// CreateFileW's dwShareMode and dwCreationDisposition.
inline constexpr std::uint32_t kFileShareRead = 0x00000001;
inline constexpr std::uint32_t kFileShareWrite = 0x00000002;
inline constexpr std::uint32_t kOpenExisting = 3;

// SetThreadExecutionState's flags.
inline constexpr std::uint32_t kEsSystemRequired = 0x00000001;
inline constexpr std::uint32_t kEsDisplayRequired = 0x00000002;

class DisplayPower {
public:
    virtual ~DisplayPower() = default;

    // CreateFileW(path, access, share, no security, disposition, no flags, no template).
    virtual WinResult<FileHandle> create_file(std::string_view path, std::uint32_t access, std::uint32_t share,
                                              std::uint32_t disposition) = 0;
    // GetDevicePowerState: whether the device is on.
    virtual WinResult<bool> get_device_power_state(FileHandle device) = 0;
    virtual bool close_handle(FileHandle handle) = 0;
    // SetThreadExecutionState: the previous state, 0 when the call failed.
    virtual std::uint32_t set_thread_execution_state(std::uint32_t flags) = 0;
};

}  // namespace korvane::win
