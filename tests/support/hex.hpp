#pragma once
// Byte strings written as hex in test tables: "4b5615", "01 c8 01 01", and "ab*32" for 32 bytes 0xab.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::test {

inline std::vector<std::uint8_t> hex(std::string_view text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("bad hex digit");
    };
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        auto end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view token = text.substr(i, end - i);
        i = end;
        std::size_t repeat = 1;
        if (auto star = token.find('*'); star != std::string_view::npos) {
            repeat = std::strtoul(std::string(token.substr(star + 1)).c_str(), nullptr, 10);
            token = token.substr(0, star);
        }
        if (token.size() % 2 != 0) throw std::invalid_argument("odd hex length");
        std::vector<std::uint8_t> bytes;
        for (std::size_t k = 0; k < token.size(); k += 2) {
            bytes.push_back(static_cast<std::uint8_t>(nibble(token[k]) << 4 | nibble(token[k + 1])));
        }
        for (std::size_t r = 0; r < repeat; ++r) out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

inline std::vector<std::uint8_t> from_hex(std::string_view text) { return hex(text); }

// "4b5615..."
template <class Bytes>
std::string to_hex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// "4b 56 15 ..."
template <class Bytes>
std::string to_spaced_hex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace korvane::test
