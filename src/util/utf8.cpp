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
        const Utf8Char c = decode_utf8(s + i, n - i);
        if (!c.ok) return i;
        i += c.len;
    }
    return n;
}

}  // namespace korvane
