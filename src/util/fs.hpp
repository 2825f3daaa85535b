#pragma once
// File helpers shared by every record writer and reader.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace korvane {

// Reads a whole file.
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// Writes a file that another process may read at any moment: the bytes go to a temporary file in the
// same folder (named `temp_name`, or "tmp-{pid}-{millis}-{n}" when empty), are flushed to disk, and the
// temporary file is renamed over `path`. A reader sees the old file or the new one, never half of one.
// On failure the temporary file is removed and `path` is left as it was.
Status write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const std::string& temp_name = {});

// Whether a written file is flushed to disk before the call returns. Records that users keep are;
// snapshots that are rewritten every few hundred milliseconds and mean nothing after a power loss
// need not pay for the flush.
enum class FileFlush { ToDisk, None };

// Creates `path` only when no file of that name exists yet (an existing one fails with EEXIST as its
// os_code and is left alone), writes the bytes and flushes them unless told not to. A file that this
// call created but could not complete is removed again.
Status write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                      FileFlush flush = FileFlush::ToDisk);

// Creates a folder and its parents with mode 0700 for the folders it creates.
Status create_private_dirs(const std::filesystem::path& dir);

}  // namespace korvane
