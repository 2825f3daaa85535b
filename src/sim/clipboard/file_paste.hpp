#pragma once
// The file manager's paste of virtual files into a folder, as the shell does it: it takes the data
// object from the clipboard (OleGetClipboard), reads the tree (FileGroupDescriptorW) and the preferred
// drop effect, makes each folder and file under the target folder, reads each file's FileContents
// through its stream in 64 KiB reads, and, once every file is stored, reports the effect it performed
// ("Performed DropEffect", then "Paste Succeeded"). Nothing is reported when a file failed.
//
// Every folder and file is made through directory descriptors without following a link, files under a
// temporary name first, renamed into place without replacing anything; a name that is not one plain
// Windows file name is refused for its entry alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/clipboard/clipboard.hpp"
#include "util/error.hpp"

namespace korvane::sim {

struct FilePasteOptions {
    // Release each file's stream after this many bytes (a program that gives up part-way).
    std::optional<std::uint64_t> release_after = std::nullopt;
    // Read every file to its end but store nothing (and report nothing).
    bool read_only = false;
    // Ask for each file's content in global memory rather than as a stream.
    bool global_memory = false;
    // After this many bytes of a stream, stop reading until the file `resume_when` exists (a program
    // that stalls part-way, then goes on).
    std::optional<std::uint64_t> hold_after = std::nullopt;
    std::filesystem::path resume_when{};
};

struct FilePasteReport {
    std::vector<std::string> stored;  // relative paths with '/', in descriptor order
    std::vector<std::string> errors;  // one text per entry that failed
    std::uint32_t performed_effect = 0;  // what was reported, 0 for nothing
};

// True when `component` is one plain Windows file name: not empty, not "." or "..", no drive or root,
// no reserved device name, no trailing dot or blank, no control character and none of <>:"/\|?*.
bool plain_windows_name(std::u16string_view component);

// Fails only when nothing could be pasted at all (no data object, no tree, the folder unusable).
Result<FilePasteReport> paste_files_into(Clipboard& clipboard, const std::filesystem::path& dir,
                                         const FilePasteOptions& options = {});

}  // namespace korvane::sim
