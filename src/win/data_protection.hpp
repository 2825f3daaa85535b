#pragma once
// Per-user data protection: CryptProtectData / CryptUnprotectData with current-user scope, no extra
// entropy and no user interface. The Windows build maps each function onto that call; elsewhere the
// simulated system provides it (src/sim/system/data_protection.cpp).
#include <cstdint>
#include <span>
#include <vector>

#include "util/error.hpp"

namespace korvane::win {

// CryptProtectData: a blob that only this user can turn back into `plain`.
Result<std::vector<std::uint8_t>> protect_user_data(std::span<const std::uint8_t> plain);

// CryptUnprotectData: the bytes protected in `blob`; an error when the blob is damaged, was made by
// another user, or cannot be checked.
Result<std::vector<std::uint8_t>> unprotect_user_data(std::span<const std::uint8_t> blob);

}  // namespace korvane::win
