#include "config/stored_password.hpp"

#include <openssl/crypto.h>

#include "config/base64.hpp"
#include "util/utf8.hpp"
#include "win/data_protection.hpp"

namespace korvane::config {

Result<std::string> protect_password(std::string_view plain) {
    if (plain.empty()) return std::string();
    auto blob = win::protect_user_data(
        {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
    if (!blob) return fail(blob.error().with_context("cannot protect the password"));
    return base64_encode(*blob);
}

std::string unprotect_password(std::string_view stored) {
    if (stored.empty()) return {};
    auto blob = base64_decode(stored);
    if (!blob) return std::string(stored);
    auto plain = win::unprotect_user_data(*blob);
    if (!plain) return std::string(stored);
    std::string out;
    if (valid_utf8(plain->data(), plain->size())) out.assign(plain->begin(), plain->end());
    else out.assign(stored);
    OPENSSL_cleanse(plain->data(), plain->size());
    return out;
}

}  // namespace korvane::config
