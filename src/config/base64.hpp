#pragma once
// Standard Base64 (RFC 4648 alphabet with "=" padding), as stored passwords are kept.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::config {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict: the length is a multiple of 4, padding only at the end, no white space, and the unused low
// bits of the last character are zero, so every byte string has exactly one accepted text.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace korvane::config
