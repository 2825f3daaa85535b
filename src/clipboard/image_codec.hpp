#pragma once
// Image conversion for the clipboard: the bytes of any ClipImageFormat into RGBA pixels, RGBA into a
// PNG file, and RGBA into the device-independent bitmaps that pasting programs read (a 24-bit CF_DIB,
// a 32-bit CF_DIBV5). The decoders are the mainstream libraries (libpng, libjpeg, giflib, libtiff, and
// gdk-pixbuf's BMP loader for a DIB, which gets a file header in front); nothing here walks pixel data
// of a peer's file itself.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "util/error.hpp"

namespace korvane::clipboard {

// Decoded pixels beyond this many bytes are refused before anything is allocated for them.
inline constexpr std::uint64_t kMaxDecodedBytes = 1ULL << 30;

// Width x height pixels, 4 bytes each (red, green, blue, alpha), rows top to bottom, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The id is not one of 1..5, or a DIB too short for its own header.
struct DecodeUnsupported {};
// The decoder refused the bytes; the text is its message.
struct DecodeFailed {
    std::string text;
};
using DecodeResult = std::variant<RgbaImage, DecodeUnsupported, DecodeFailed>;

DecodeResult decode_clip_image(std::uint8_t format_id, std::span<const std::uint8_t> bytes);

// The pixel offset of a CF_DIB block (from the block's start), or none when the block is too short
// for its header, palette and masks.
std::optional<std::uint64_t> dib_pixel_offset(std::span<const std::uint8_t> dib);

// width x height 8-bit RGBA as a PNG file.
Result<std::vector<std::uint8_t>> encode_png(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba);

// A 40-byte BITMAPINFOHEADER and 24-bit rows, bottom-up, each padded to a multiple of 4 bytes.
Result<std::vector<std::uint8_t>> rgba_to_dib(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba);

// A 124-byte BITMAPV5HEADER (bit fields, sRGB) and 32-bit BGRA rows, bottom-up.
Result<std::vector<std::uint8_t>> rgba_to_dibv5(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> rgba);

// width x 4 x height, or none when it overflows 64 bits.
std::optional<std::uint64_t> rgba_length(std::uint32_t width, std::uint32_t height);

}  // namespace korvane::clipboard
