#include "clipboard/signatures.hpp"

#include <sys/stat.h>

#include <string>

#include "util/siphash.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Each component goes in with its length in front, so that no two different component lists give the
// same bytes; empty and "." components are left out, a leading separator is kept as a marker.
void write_path(SipHasher13& h, const std::string& path) {
    h.write_u8(!path.empty() && is_separator(path.front()) ? 1 : 0);
    std::uint64_t components = 0;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && is_separator(path[i])) ++i;
        std::size_t end = i;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view part(path.data() + i, end - i);
        if (!part.empty() && part != ".") {
            h.write_u64(part.size());
            h.write(part);
            ++components;
        }
        i = end;
    }
    h.write_u64(components);
}

}  // namespace

std::uint64_t text_signature(std::string_view text) {
    SipHasher13 h;
    h.write_u8(1);
    h.write(text);
    h.write_u8(0xFF);
    return h.finish();
}

std::uint64_t image_formats_signature(std::span<const std::uint8_t> format_ids) {
    SipHasher13 h;
    h.write_u64(kImageFormatsSignatureTag);
    h.write_u64(format_ids.size());
    h.write(format_ids);
    return h.finish();
}

std::uint64_t image_pixels_signature(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    SipHasher13 h;
    h.write_u8(2);
    h.write_u64(width);
    h.write_u64(height);
    h.write_u64(rgba.size());
    h.write(rgba);
    return h.finish();
}

std::uint64_t file_list_signature(std::span<const std::filesystem::path> paths, bool cut) {
    SipHasher13 h;
    h.write_u8(3);
    h.write_u8(cut ? 1 : 0);
    for (const auto& path : paths) {
        write_path(h, path.native());
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            h.write_u64(static_cast<std::uint64_t>(st.st_size));
            h.write_u64(windows_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
        }
    }
    return h.finish();
}

std::uint64_t file_offer_signature(std::span<const protocol::ClipFileEntry> entries) {
    SipHasher13 h;
    h.write_u8(4);
    for (const auto& e : entries) {
        h.write_u64(e.id);
        h.write_u64(static_cast<std::uint64_t>(e.kind));
        if (e.parent_id) {
            h.write_u64(1);
            h.write_u64(*e.parent_id);
        } else {
            h.write_u64(0);
        }
        h.write(e.name);
        h.write_u8(0xFF);
        h.write(e.relative_path);
        h.write_u8(0xFF);
        h.write_u64(e.size);
    }
    return h.finish();
}

}  // namespace korvane::clipboard
