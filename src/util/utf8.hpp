#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. The length of the longest
// valid prefix: `size` when all of it is valid, else where the first bad sequence starts.
std::size_t utf8_valid_up_to(const std::uint8_t* data, std::size_t size);
inline bool valid_utf8(const std::uint8_t* data, std::size_t size) { return utf8_valid_up_to(data, size) == size; }
inline bool valid_utf8(std::string_view s) {
    return valid_utf8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace korvane
