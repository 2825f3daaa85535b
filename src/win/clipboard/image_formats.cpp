#include "win/clipboard/image_formats.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace korvane::clipboard::platform {

std::string_view encoded_image_format_name(std::uint8_t id) {
    switch (id) {
        case kImagePng: return "png";
        case kImageJpeg: return "jpeg";
        case kImageTiff: return "tiff";
        case kImageGif: return "gif";
        case kImageDib: return "dib";
        default: return "unknown";
    }
}

std::vector<ImageFormatCandidate> available_image_formats(win::ClipboardApi& api) {
    struct Row {
        std::string_view name;
        win::ClipboardFormat standard;  // 0: registered by name
        std::uint8_t id;
    };
    static constexpr Row kRows[] = {
        {"PNG", 0, kImagePng},          {"image/png", 0, kImagePng},      {"JFIF", 0, kImageJpeg},
        {"JPEG", 0, kImageJpeg},        {"image/jpeg", 0, kImageJpeg},    {"GIF", 0, kImageGif},
        {"image/gif", 0, kImageGif},    {"CF_TIFF", win::kCfTiff, kImageTiff}, {"image/tiff", 0, kImageTiff},
        {"CF_DIBV5", win::kCfDibV5, kImageDib}, {"CF_DIB", win::kCfDib, kImageDib},
    };
    std::vector<ImageFormatCandidate> out;
    for (const auto& r : kRows) {
        const win::ClipboardFormat format = r.standard != 0 ? r.standard : api.register_clipboard_format(r.name);
        if (format == 0) continue;
        out.push_back({std::string(r.name), format, r.id});
    }
    return out;
}

std::string format_id_list(const std::vector<std::uint8_t>& ids) { return fmt::format("[{}]", fmt::join(ids, ", ")); }

}  // namespace korvane::clipboard::platform
