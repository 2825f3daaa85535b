#pragma once
// Floating-point to integer conversions with the rules the input and layout code share: halves round
// away from zero, out-of-range values saturate, NaN gives 0.
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvane {

constexpr std::int32_t saturate_i32(double v) {
    if (v != v) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

inline std::int32_t round_to_i32(double v) { return saturate_i32(std::round(v)); }

}  // namespace korvane
