#pragma once
// Cut-and-paste moves, on the machine that offered the files: once the peer has pasted a cut batch it
// sends ClipFilesMoved, and this machine deletes the sources that are still exactly what was cut.
// While a send of the batch runs, the deletion waits for the last one to end (file_sender.cpp).
// Directories are never deleted: a batch that holds one is offered as a copy.
#include <cstdint>

#include "clipboard/shared.hpp"

namespace korvane::clipboard {

// ClipFilesMoved: finishes the move now, defers it to the end of the running sends, or ignores a copy
// batch or an unknown one. Runs on the worker thread.
void handle_files_moved(ClipboardShared& shared, std::uint64_t batch_id);

// Removes the batch (so this runs at most once per batch) and, for a cut, deletes each source file
// whose metadata (links not followed) still shows the regular file with the recorded size and time.
void clip_move_finish(ClipboardShared& shared, std::uint64_t batch_id);

}  // namespace korvane::clipboard
