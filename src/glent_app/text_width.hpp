#pragma once
// The width estimates by which the main window sizes its chips, buttons and canvas cards: every ASCII
// character counts 0.58 of the pixel size, every other character the whole pixel size.
#include <algorithm>
#include <string_view>

namespace korvane::glent_app {

// The width estimate of a UTF-8 text at `px` pixels.
float estimate_text_width(std::string_view utf8, float px);

// A chip fitted to its text: compact (11 px, margin 28) or large (13 px, margin 36), within lo..hi.
inline float compact_chip_width(std::string_view utf8, float lo, float hi) {
    return std::clamp(estimate_text_width(utf8, 11) + 28, lo, hi);
}
inline float large_chip_width(std::string_view utf8, float lo, float hi) {
    return std::clamp(estimate_text_width(utf8, 13) + 36, lo, hi);
}

}  // namespace korvane::glent_app
