#pragma once
// Seam: the current user's registry at the level of the calls the GUI makes: RegCreateKeyExW and
// RegOpenKeyExW under HKEY_CURRENT_USER, RegSetValueExW, RegDeleteValueW, RegQueryValueExW and
// RegCloseKey. Key paths and value names are UTF-8 here; value data stays the raw bytes Windows stores
// (UTF-16LE with a terminating NUL for the string types), so the caller does the encoding it would do
// on Windows. One object per session of the user; the simulated one (src/sim/shell/) keeps the values
// in a per-user file store.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace korvane::win {

// Value types.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// System error codes the callers tell apart.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorMoreData = 234;

// An open key (HKEY); 0 is no key.
using RegKey = std::uint64_t;

struct RegValueInfo {
    std::uint32_t type = 0;
    std::size_t size = 0;  // bytes of data written into the buffer
};

class Registry {
public:
    virtual ~Registry() = default;

    // RegCreateKeyExW under HKEY_CURRENT_USER, non-volatile, with full access; creates missing keys.
    virtual Result<RegKey> create_key(std::string_view subkey) = 0;
    // RegOpenKeyExW under HKEY_CURRENT_USER with KEY_READ; a missing key fails with kErrorFileNotFound.
    virtual Result<RegKey> open_key_read(std::string_view subkey) = 0;
    virtual Status set_value(RegKey key, std::string_view name, std::uint32_t type,
                             std::span<const std::uint8_t> data) = 0;
    // A missing value fails with kErrorFileNotFound.
    virtual Status delete_value(RegKey key, std::string_view name) = 0;
    // Copies the value's data into `buffer`. A buffer too small for it fails with kErrorMoreData and
    // copies nothing; a missing value fails with kErrorFileNotFound.
    virtual Result<RegValueInfo> query_value(RegKey key, std::string_view name, std::span<std::uint8_t> buffer) = 0;
    virtual void close_key(RegKey key) = 0;
};

}  // namespace korvane::win
