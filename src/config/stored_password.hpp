#pragma once
// Passwords at rest. Record files and command files hold a password in its stored form: empty for no
// password, otherwise the Base64 text of the bytes protected with the per-user data protection. Only the
// record readers and writers convert; every other part of both programs sees the plain password.
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace korvane::config {

// Fails only when the protection itself fails; the caller then writes nothing rather than the plain text.
Result<std::string> protect_password(std::string_view plain);

// A stored value that is not Base64, does not unprotect or is not UTF-8 text is the password itself, so
// files written before protection still work; the next write stores the protected form.
std::string unprotect_password(std::string_view stored);

}  // namespace korvane::config
