#pragma once
// Seam: named mutexes (CreateMutexW, GetLastError, CloseHandle). On this machine the simulation holds
// an flock'd lock file in the per-user temporary folder, released when the handle closes or the
// process ends, as Windows releases a mutex when its owner ends.
#include <cstdint>
#include <string_view>
#include <utility>

#include "util/error.hpp"

namespace korvane::win {

inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;

class MutexHandle {
public:
    MutexHandle() = default;
    explicit MutexHandle(std::intptr_t raw) : raw_(raw) {}
    MutexHandle(MutexHandle&& o) noexcept : raw_(std::exchange(o.raw_, kInvalid)) {}
    MutexHandle& operator=(MutexHandle&& o) noexcept {
        if (this != &o) {
            close();
            raw_ = std::exchange(o.raw_, kInvalid);
        }
        return *this;
    }
    MutexHandle(const MutexHandle&) = delete;
    MutexHandle& operator=(const MutexHandle&) = delete;
    ~MutexHandle() { close(); }

    bool valid() const { return raw_ != kInvalid; }
    void close();  // CloseHandle

private:
    static constexpr std::intptr_t kInvalid = -1;
    std::intptr_t raw_ = kInvalid;
};

struct CreatedMutex {
    MutexHandle handle;
    bool already_exists = false;  // GetLastError() == ERROR_ALREADY_EXISTS after the call
};

// CreateMutexW with no security attributes. The error (system text and code) when no handle came back.
Result<CreatedMutex> create_mutex(std::u16string_view name, bool initial_owner);

// OpenMutexW with SYNCHRONIZE access: a handle while some process holds a mutex of that name, else the
// error (ERROR_FILE_NOT_FOUND when there is none). Opening never takes the mutex, so asking cannot make a
// process that creates it at the same moment believe it is a duplicate.
Result<MutexHandle> open_mutex(std::u16string_view name);

}  // namespace korvane::win
