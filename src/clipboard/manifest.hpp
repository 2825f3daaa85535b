#pragma once
// The manifest of copied files and folders: a flat list of entries, one per file and directory of the
// copied trees, as a file offer carries it, and one SourceFile per file that tells the sender where the
// bytes live. Building it reads metadata and directory listings only, never file contents.
//
// On this system a symbolic link stands where Windows has a reparse point: it is skipped, never
// followed. So is anything that is neither a regular file nor a directory (a FIFO, a socket, a device),
// which no sender could read to its end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/shared.hpp"
#include "protocol/wire_types.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

// A tree yields at most this many entries; visiting a path once they exist fails the build.
inline constexpr std::size_t kMaxManifestEntries = 50'000;

// What one build collects: the entries and files in the order found, and every relative path used so
// far in the batch.
struct ManifestBuild {
    std::vector<SourceFile> files;
    std::vector<protocol::ClipFileEntry> entries;
    std::set<std::string> used;
};

// The one rule that turns a name into a local file name: each of NUL " * / : < > ? \ | becomes '_',
// white space is trimmed at both ends, trailing dots go, and an empty result is "clipboard-file".
std::string sanitize_file_name(std::string_view name);
// sanitize_file_name, with "clipboard-item" for a result of "." or "..".
std::string top_level_entry_name(std::string_view name);
// `name` when unused, else "stem (n).ext" for the first free n up to 9999 (a leading dot starts no
// extension), else `name` followed by '-' and a fresh clipboard id. The result is not added to `used`.
std::string unique_sibling_name(std::string_view name, const std::set<std::string>& used,
                                const Clock& clock = system_clock());
// The text before the last '/', none without one.
std::optional<std::string_view> parent_relative_path(std::string_view relative_path);

// The last component of a path as text (invalid sequences become U+FFFD); none for a root, an empty
// path or one that ends in "..".
std::optional<std::string> final_component_text(const std::filesystem::path& path);

// Appends what `path` holds under `relative_path`: a directory and, in name order, everything below
// it, or a file. Links and special files are skipped. The first error (metadata, a listing, the entry
// limit) ends the walk; the caller then discards the whole build.
Status build_file_manifest(const std::filesystem::path& path, const std::string& relative_path, ManifestBuild& build,
                           const Clock& clock = system_clock());

// Ids derived from what the batch holds, never 0: a directory's from its relative path alone, so the
// same folder copied twice keeps its id; a file's from its index in relative-path order, its source
// path, relative path, name, size and last-write time.
std::uint64_t directory_source_id(std::string_view relative_path);
std::uint64_t file_source_id(std::uint64_t index, const SourceFile& file);

struct FileManifest {
    std::vector<protocol::ClipFileEntry> entries;  // by relative path, byte order
    std::vector<SourceFile> files;                 // likewise, with their ids
};

// Sorts the build by relative path (a directory before a file on equal paths) and gives every entry
// and file its id and every entry below the top its parent's id.
FileManifest finish_file_manifest(ManifestBuild build);

// The whole manifest of the copied paths, in the order the clipboard lists them: each named after its
// final component, made unique within the batch. A path without a final component (a root) is skipped.
Result<FileManifest> build_manifest(std::span<const std::filesystem::path> paths, const Clock& clock = system_clock());

}  // namespace korvane::clipboard
