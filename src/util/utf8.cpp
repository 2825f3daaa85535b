#include "util/utf8.hpp"

namespace korvane {

std::size_t utf8_valid_up_to(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        // Fast path over ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w = 0;
            for (int k = 0; k < 8; ++k) w |= static_cast<std::uint64_t>(s[i + k]) << (8 * k);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(1)) return i;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(1) || !cont(2)) return i;
            std::uint8_t c1 = s[i + 1];
            if (c == 0xE0 && c1 < 0xA0) return i;  // overlong
            if (c == 0xED && c1 > 0x9F) return i;  // surrogate
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return i;
            std::uint8_t c1 = s[i + 1];
            if (c == 0xF0 && c1 < 0x90) return i;  // overlong
            if (c == 0xF4 && c1 > 0x8F) return i;  // above U+10FFFF
            i += 4;
        } else {
            return i;
        }
    }
    return n;
}

}  // namespace korvane
