#pragma once
// Small images in the encodings that the clipboard carries, made with the same libraries, so that
// tests can compare what a decoder gives with what the encoder was given.
#include <cstdint>
#include <vector>

#include "clipboard/image_codec.hpp"

namespace korvane::test {

// An opaque test pattern: every pixel differs from its neighbours.
clipboard::RgbaImage pattern_image(std::uint32_t width, std::uint32_t height);

std::vector<std::uint8_t> png_of(const clipboard::RgbaImage& image);
std::vector<std::uint8_t> jpeg_of(const clipboard::RgbaImage& image);
// A GIF of the image's colours reduced to a 216-colour cube (pattern_image's colours stay exact).
std::vector<std::uint8_t> gif_of(const clipboard::RgbaImage& image);
std::vector<std::uint8_t> tiff_of(const clipboard::RgbaImage& image);
// A CF_DIB as Windows stores it: a 40-byte header and 32-bit bottom-up rows (alpha byte 0).
std::vector<std::uint8_t> dib32_of(const clipboard::RgbaImage& image);

}  // namespace korvane::test
