#include "util/text.hpp"

#include <cstdint>

namespace korvane {

namespace {

bool is_space(char32_t c) {
    switch (c) {
        case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the code point that starts at `i`; none when the bytes there are not a well-formed sequence.
bool decode_at(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        cp = b;
        len = 1;
        return true;
    }
    if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07;
    else return false;
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    return true;
}

// Start of the code point that ends just before `end`.
std::size_t start_before(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// Where the text starts once leading white space is skipped.
std::size_t leading_space_end(std::string_view text) {
    std::size_t begin = 0;
    char32_t cp = 0;
    std::size_t len = 0;
    while (begin < text.size() && decode_at(text, begin, cp, len) && is_space(cp)) begin += len;
    return begin;
}

}  // namespace

std::string_view trim_start(std::string_view text) { return text.substr(leading_space_end(text)); }

std::string_view trim(std::string_view text) {
    std::size_t begin = leading_space_end(text);
    std::size_t end = text.size();
    char32_t cp = 0;
    std::size_t len = 0;
    while (end > begin) {
        std::size_t start = start_before(text, end);
        if (start < begin || !decode_at(text, start, cp, len) || start + len != end || !is_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

}  // namespace korvane
