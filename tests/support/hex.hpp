#pragma once
// Byte strings written as hex for golden tests: "01 c8 01 01"; "ab*32" stands for 32 bytes 0xab.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::test {

inline std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const auto end = text.find(' ', i);
        const std::string token(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? text.size() : end;
        const auto star = token.find('*');
        const auto byte = static_cast<std::uint8_t>(std::strtoul(token.substr(0, star).c_str(), nullptr, 16));
        const std::size_t repeat = star == std::string::npos ? 1 : std::strtoul(token.c_str() + star + 1, nullptr, 10);
        out.insert(out.end(), repeat, byte);
    }
    return out;
}

inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace korvane::test
