#pragma once
// Release versions as lists of numbers, so that "1.0.10" is newer than "1.0.9" and a leading "v" or a
// trailing ".0" changes nothing.
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane::updater {

// The version of this build, as update manifests write it.
inline constexpr std::string_view kOwnVersion = "1.0.9";

// Every run of ASCII digits, in order, each as a number; runs too large for 64 bits are left out.
std::vector<std::uint64_t> parse_version(std::string_view text);

// Whether `offered` is greater than `current`, element by element with a missing element read as 0.
bool version_newer(const std::vector<std::uint64_t>& offered, const std::vector<std::uint64_t>& current);

}  // namespace korvane::updater
