#pragma once
// The shell's virtual-file vocabulary: the FileGroupDescriptorW block (cItems, then one 592-byte
// FILEDESCRIPTORW per entry) and its flags and attributes. Layouts as Windows defines them, in our own
// code: the core writes these blocks and the simulated shell reads them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/drop_files.hpp"
#include "win/wide_string.hpp"

namespace korvane::win {

inline constexpr std::string_view kFileGroupDescriptorFormat = "FileGroupDescriptorW";
inline constexpr std::string_view kFileContentsFormat = "FileContents";
inline constexpr std::string_view kPasteSucceededFormat = "Paste Succeeded";

inline constexpr std::uint32_t kFdAttributes = 0x0000'0004;
inline constexpr std::uint32_t kFdFileSize = 0x0000'0040;
inline constexpr std::uint32_t kFdProgressUi = 0x0000'4000;
inline constexpr std::uint32_t kFdUnicode = 0x8000'0000;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;

inline constexpr std::size_t kFileDescriptorSize = 592;
inline constexpr std::size_t kFileNameUnits = 260;  // with its terminating NUL
// Offsets inside one FILEDESCRIPTORW.
inline constexpr std::size_t kFdFlagsAt = 0;
inline constexpr std::size_t kFdAttributesAt = 36;
inline constexpr std::size_t kFdSizeHighAt = 64;
inline constexpr std::size_t kFdSizeLowAt = 68;
inline constexpr std::size_t kFdNameAt = 72;

// A name that Windows opens as a device whatever its extension: CON, PRN, AUX, NUL, COM1-9 and LPT1-9,
// told by what comes before the first dot, trailing blanks not counted, in any case.
inline bool reserved_device_name(std::string_view component) {
    std::string base(component.substr(0, component.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

struct FileDescriptor {
    std::uint32_t flags = 0;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::u16string name;  // at most 259 units; longer names are cut
};

inline std::size_t file_group_descriptor_size(std::size_t entries) { return 4 + kFileDescriptorSize * entries; }

// Writes cItems and the descriptors into `out` (file_group_descriptor_size bytes, zeroed by the caller).
inline void store_file_group_descriptor(std::span<const FileDescriptor> entries, std::uint8_t* out) {
    store_u32le(static_cast<std::uint32_t>(entries.size()), out);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* d = out + 4 + i * kFileDescriptorSize;
        const FileDescriptor& e = entries[i];
        store_u32le(e.flags, d + kFdFlagsAt);
        store_u32le(e.attributes, d + kFdAttributesAt);
        store_u32le(static_cast<std::uint32_t>(e.size >> 32), d + kFdSizeHighAt);
        store_u32le(static_cast<std::uint32_t>(e.size), d + kFdSizeLowAt);
        const std::u16string_view name = std::u16string_view(e.name).substr(0, kFileNameUnits - 1);
        store_utf16le(name, d + kFdNameAt);
    }
}

// The descriptors of a block; none when it is shorter than its cItems says.
inline std::optional<std::vector<FileDescriptor>> load_file_group_descriptor(std::span<const std::uint8_t> block) {
    if (block.size() < 4) return std::nullopt;
    const std::uint64_t count = load_u32le(block.data());
    if (block.size() < 4 + count * kFileDescriptorSize) return std::nullopt;
    std::vector<FileDescriptor> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* d = block.data() + 4 + i * kFileDescriptorSize;
        FileDescriptor e;
        e.flags = load_u32le(d + kFdFlagsAt);
        e.attributes = load_u32le(d + kFdAttributesAt);
        e.size = static_cast<std::uint64_t>(load_u32le(d + kFdSizeHighAt)) << 32 | load_u32le(d + kFdSizeLowAt);
        std::u16string name = load_utf16le(d + kFdNameAt, 2 * kFileNameUnits);
        name.resize(name.find(u'\0') == std::u16string::npos ? name.size() : name.find(u'\0'));
        e.name = std::move(name);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace korvane::win
