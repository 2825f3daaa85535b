#pragma once
// The one UTF-8 decoder: validation, trimming, the lossy reading of tool output and the conversion to
// UTF-16 all take their characters from decode_utf8, so they agree on what a character is. Strict: no
// overlong forms, no surrogates, nothing above U+10FFFF, no cut-short sequences.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

struct Utf8Char {
    char32_t cp = 0;      // the code point, when ok
    std::size_t len = 1;  // bytes taken: the character's; for an ill-formed sequence the longest start
                          // of it that could still have become a character (one replacement each)
    bool ok = false;
};

// The character at the start of the n > 0 bytes at s.
constexpr Utf8Char decode_utf8(const std::uint8_t* s, std::size_t n) {
    const std::uint8_t b = s[0];
    if (b < 0x80) return {b, 1, true};
    std::size_t len = 0;
    char32_t cp = 0;
    // The second byte's range is what rules out overlongs, surrogates and code points past U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (k >= n) return {0, k, false};
        const std::uint8_t c = s[k];
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return {0, k, false};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, len, true};
}

inline Utf8Char decode_utf8(std::string_view s) {
    return decode_utf8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The length of the longest valid prefix: `size` when all of it is valid, else where the first
// ill-formed sequence starts.
std::size_t utf8_valid_up_to(const std::uint8_t* data, std::size_t size);
// True when the bytes are a whole number of characters.
inline bool valid_utf8(const std::uint8_t* data, std::size_t size) { return utf8_valid_up_to(data, size) == size; }
inline bool valid_utf8(std::string_view s) {
    return valid_utf8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace korvane
