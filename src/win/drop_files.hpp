#pragma once
// The shell's vocabulary of copied files on the clipboard: the CF_HDROP block (a DROPFILES header
// followed by the paths) and the drop effects that "Preferred DropEffect" and "Performed DropEffect"
// carry. Layouts as Windows defines them, in our own code: both the simulated system and the core
// (which writes received file lists) build and read these blocks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/wide_string.hpp"

namespace korvane::win {

inline constexpr std::string_view kPreferredDropEffectFormat = "Preferred DropEffect";
inline constexpr std::string_view kPerformedDropEffectFormat = "Performed DropEffect";

// DROPEFFECT bits. Explorer offers copied files as copy | link (5) and cut ones as move (2).
inline constexpr std::uint32_t kDropEffectCopy = 1;
inline constexpr std::uint32_t kDropEffectMove = 2;
inline constexpr std::uint32_t kDropEffectLink = 4;

// DragQueryFileW's index that asks for the number of paths.
inline constexpr std::uint32_t kDragQueryCount = 0xFFFF'FFFF;

// DROPFILES: pFiles (offset of the first path), pt.x, pt.y, fNC, fWide, each 32 bits little-endian.
inline constexpr std::size_t kDropFilesHeaderSize = 20;

inline void store_u32le(std::uint32_t v, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t load_u32le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The CF_HDROP block of these paths: the header (pFiles 20, fWide 1), each path in UTF-16 ending in a
// NUL unit, and one more NUL unit.
inline std::vector<std::uint8_t> drop_files_block(std::span<const std::u16string> paths) {
    std::size_t units = 1;
    for (const auto& p : paths) units += p.size() + 1;
    std::vector<std::uint8_t> block(kDropFilesHeaderSize + 2 * units, 0);
    store_u32le(static_cast<std::uint32_t>(kDropFilesHeaderSize), block.data());
    store_u32le(1, block.data() + 16);
    std::size_t at = kDropFilesHeaderSize;
    for (const auto& p : paths) {
        store_utf16le(p, block.data() + at);
        at += 2 * (p.size() + 1);
    }
    return block;
}

// The paths of a CF_HDROP block as DragQueryFileW finds them: from pFiles on, up to the empty path
// that ends the list or the end of the block. None when the header does not fit or pFiles points
// outside the block. A path in the narrow form (fWide 0) is taken as Latin-1.
inline std::optional<std::vector<std::u16string>> drop_files_paths(std::span<const std::uint8_t> block) {
    if (block.size() < kDropFilesHeaderSize) return std::nullopt;
    const std::uint32_t first = load_u32le(block.data());
    const bool wide = load_u32le(block.data() + 16) != 0;
    if (first < kDropFilesHeaderSize || first > block.size()) return std::nullopt;
    std::vector<std::u16string> paths;
    std::u16string current;
    const std::size_t step = wide ? 2 : 1;
    for (std::size_t at = first; at + step <= block.size(); at += step) {
        const char16_t unit = wide ? static_cast<char16_t>(block[at] | block[at + 1] << 8) : block[at];
        if (unit != 0) {
            current.push_back(unit);
            continue;
        }
        if (current.empty()) break;
        paths.push_back(std::move(current));
        current.clear();
    }
    return paths;
}

}  // namespace korvane::win
