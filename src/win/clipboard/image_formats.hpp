#pragma once
// The image encodings that peers name by ClipImageFormat id, and the Windows clipboard formats behind
// each on the offering side, in the order they are read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/clipboard_api.hpp"

namespace korvane::clipboard::platform {

inline constexpr std::uint8_t kImagePng = 1;
inline constexpr std::uint8_t kImageJpeg = 2;
inline constexpr std::uint8_t kImageTiff = 3;
inline constexpr std::uint8_t kImageGif = 4;
inline constexpr std::uint8_t kImageDib = 5;

// "png", "jpeg", "tiff", "gif", "dib"; "unknown" for any other id.
std::string_view encoded_image_format_name(std::uint8_t id);

struct ImageFormatCandidate {
    std::string name;
    win::ClipboardFormat format = 0;
    std::uint8_t id = 0;
};

// "PNG", "image/png", "JFIF", "JPEG", "image/jpeg", "GIF", "image/gif", "CF_TIFF", "image/tiff",
// "CF_DIBV5", "CF_DIB": the named ones registered anew on every call, a failed registration left out.
std::vector<ImageFormatCandidate> available_image_formats(win::ClipboardApi& api);

// A list of ids as the logs print it: "[1, 5]".
std::string format_id_list(const std::vector<std::uint8_t>& ids);

}  // namespace korvane::clipboard::platform
