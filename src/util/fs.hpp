#pragma once
// File helpers shared by every record writer and reader.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace korvane {

// Reads a whole file.
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// Writes a file that another process may read at any moment: the bytes go to a new temporary file in
// the same folder, "tmp-{pid}-{millis}-{random}", are flushed to disk, and the temporary file is renamed
// over `path`. A reader sees the old file or the new one, never half of one. On failure the temporary
// file is removed and `path` is left as it was.
Status write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Whether a written file is flushed to disk before the call returns. Records that users keep are;
// snapshots that are rewritten every few hundred milliseconds and mean nothing after a power loss
// need not pay for the flush.
enum class FileFlush { ToDisk, None };

// Creates `path` only when nothing of that name exists yet, not even a link (an existing one fails with
// EEXIST as its os_code and is left alone), with mode 0600, writes the bytes and flushes them unless
// told not to. A file that this call created but could not complete is removed again.
Status write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                      FileFlush flush = FileFlush::ToDisk);

// 16 lower-case hexadecimal digits from the operating system's random source: the part of a temporary
// file's name that another local user cannot guess, and so cannot claim in advance.
std::string random_name_part();

// Renames without replacing anything at `to` (an existing name fails with EEXIST as its os_code).
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// A file that someone else may have put in our way, opened for reading without following a link in the
// last component of its path and without waiting (a FIFO opens at once and is then refused as not a
// regular file). Closed when destroyed.
class UntrustedFile {
public:
    static Result<UntrustedFile> open(const std::filesystem::path& path);
    UntrustedFile(UntrustedFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {}
    UntrustedFile& operator=(UntrustedFile&&) = delete;
    ~UntrustedFile();

    // The whole file, when it is a regular file of at most `max_size` bytes.
    Result<std::vector<std::uint8_t>> read_regular(std::size_t max_size) const;

private:
    UntrustedFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
};

// Creates a folder and its parents with mode 0700 for the folders it creates.
Status create_private_dirs(const std::filesystem::path& dir);

}  // namespace korvane
