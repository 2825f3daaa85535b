#pragma once
// Copied files on the Windows clipboard, through the ClipboardApi seam: the CF_HDROP list the file
// manager put there and whether it was a cut.
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "clipboard/shared.hpp"
#include "win/clipboard_api.hpp"

namespace korvane::clipboard::platform {

struct ClipboardFileDrop {
    std::vector<std::filesystem::path> paths;  // in the clipboard's order
    bool cut = false;                          // "Preferred DropEffect" has the move bit
};

// Opens the clipboard once, without an owner window, and reads the drop list: each path that
// DragQueryFileW gives with a length other than 0. None when CF_HDROP is not on the clipboard or the
// clipboard cannot be opened. A drop effect that is missing, unreadable or shorter than 4 bytes
// means a copy.
std::optional<ClipboardFileDrop> read_clipboard_file_drop(win::ClipboardApi& api);

// Puts received files on the clipboard by themselves: CF_HDROP with the paths that still exist (none
// left: nothing happens) and "Preferred DropEffect" copy, marked as the core's own write first.
// Failures are logged.
void set_clipboard_file_list(ClipboardShared& shared, win::ClipboardApi& api,
                             std::span<const std::filesystem::path> paths);

}  // namespace korvane::clipboard::platform
