#pragma once
// Change signatures: SipHash-1-3 values (both keys 0) over a kind byte and the content, by which the
// clipboard poll recognises content that the core itself wrote. Only equality within one process
// matters; they never leave the machine.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "protocol/wire_types.hpp"

namespace korvane::clipboard {

// Starts every image-formats signature; any fixed value serves, as long as the poll and the receiver
// use the same one.
inline constexpr std::uint64_t kImageFormatsSignatureTag = 0x4B56'494D'4746'4D54ULL;  // "KVIMGFMT"

// The byte 1, the text's UTF-8 bytes, the byte 0xFF.
std::uint64_t text_signature(std::string_view text);

// The tag, the number of ids as u64, the ids one byte each (in the order given: callers pass them
// sorted and without duplicates).
std::uint64_t image_formats_signature(std::span<const std::uint8_t> format_ids);

// The byte 2, the width and height as u64, the pixel buffer's length as u64 and its bytes: decoded
// pixels the core writes, which no signature of the poll can equal.
std::uint64_t image_pixels_signature(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// The byte 3, the cut flag, then per path: the path with '/' and '\' alike and "." components left
// out, and, when its metadata can be read (links followed), its size and last-write time as a
// Windows file time.
std::uint64_t file_list_signature(std::span<const std::filesystem::path> paths, bool cut);

// The byte 4, then per entry its id, its kind as u64, its parent (u64 0 when absent, else 1 and the
// id), its name and relative path each followed by 0xFF, and its size: a received file offer that the
// core put on the clipboard as virtual files.
std::uint64_t file_offer_signature(std::span<const protocol::ClipFileEntry> entries);

}  // namespace korvane::clipboard
