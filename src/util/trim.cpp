#include "util/trim.hpp"

#include <cstdint>

namespace korvane {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the white-space character at the front of `s`, or 0 when it starts with anything else.
std::size_t space_at_front(std::string_view s) {
    if (s.empty()) return 0;
    auto b0 = static_cast<std::uint8_t>(s[0]);
    if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
    // No white-space character needs four bytes.
    std::size_t n = b0 >= 0xF0 ? 0 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (n == 0 || s.size() < n) return 0;
    char32_t c = n == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
    for (std::size_t i = 1; i < n; ++i) {
        auto b = static_cast<std::uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (n == 3 && c < 0x800) return 0;  // overlong form
    return is_white_space(c) ? n : 0;
}

// Length of the white-space character at the end of `s`, or 0.
std::size_t space_at_back(std::string_view s) {
    // Every white-space character is at most 3 bytes long; find where the last character begins.
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
        auto b = static_cast<std::uint8_t>(s[s.size() - n]);
        if ((b & 0xC0) == 0x80) continue;
        return space_at_front(s.substr(s.size() - n)) == n ? n : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (std::size_t n = space_at_front(text)) text.remove_prefix(n);
    while (std::size_t n = space_at_back(text)) text.remove_suffix(n);
    return text;
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

}  // namespace korvane
