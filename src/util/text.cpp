#include "util/text.hpp"

#include <cstdint>

#include "util/utf8.hpp"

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

// Start of the character that ends just before `end` (a character is at most four bytes).
std::size_t start_before(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// The white-space character of `s` that starts at `i` and ends at or before `end`: its length, or 0.
std::size_t space_at(std::string_view s, std::size_t i, std::size_t end) {
    const Utf8Char c = decode_utf8(s.substr(i, end - i));
    return c.ok && is_space(c.cp) ? c.len : 0;
}

// Where the text starts once leading white space is skipped.
std::size_t leading_space_end(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = space_at(text, begin, text.size());
        if (len == 0) break;
        begin += len;
    }
    return begin;
}

}  // namespace

std::string_view trim_start(std::string_view text) { return text.substr(leading_space_end(text)); }

std::string_view trim(std::string_view text) {
    const std::size_t begin = leading_space_end(text);
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = start_before(text, end);
        if (start < begin || space_at(text, start, end) != end - start) break;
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
