#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const std::uint8_t* data, std::size_t size);
inline bool valid_utf8(std::string_view s) {
    return valid_utf8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace korvane
