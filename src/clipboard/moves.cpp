#include "clipboard/moves.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "clipboard/file_sender.hpp"
#include "logging.hpp"

namespace korvane::clipboard {

void handle_files_moved(ClipboardShared& shared, std::uint64_t batch_id) {
    logging::info(kClipLog, "[clip:move] remote paste completed as move batch={}", batch_id);
    std::optional<bool> cut;  // none: unknown, or deferred
    {
        // One scope for the test and the mark, so that a send ending meanwhile cannot miss the mark.
        std::lock_guard sends_lock(shared.file_sends.mu);
        std::lock_guard batches_lock(shared.file_batches.mu);
        const auto& sends = shared.file_sends.value;
        const bool running =
            std::any_of(sends.begin(), sends.end(), [&](const auto& e) { return e.first.batch_id == batch_id; });
        auto it = shared.file_batches.value.find(batch_id);
        if (it == shared.file_batches.value.end()) {
            logging::warn(kClipLog, "[clip:move] move completion for unknown batch={}", batch_id);
        } else if (running) {
            it->second.delete_pending = true;
            logging::info(kClipLog, "[clip:move] deferring source delete until send completes batch={}", batch_id);
        } else {
            cut = it->second.cut;
        }
    }
    if (!cut) return;
    if (*cut) {
        clip_move_finish(shared, batch_id);
    } else {
        logging::warn(kClipLog, "[clip:move] ignoring move completion for copy batch={}", batch_id);
    }
}

void clip_move_finish(ClipboardShared& shared, std::uint64_t batch_id) {
    std::optional<FileBatch> batch;
    {
        std::lock_guard lock(shared.file_batches.mu);
        if (auto node = shared.file_batches.value.extract(batch_id)) batch = std::move(node.mapped());
    }
    if (!batch) {
        logging::warn(kClipLog, "[clip:move] source files already cleared batch={}", batch_id);
        return;
    }
    if (!batch->cut) {
        logging::warn(kClipLog, "[clip:move] refusing to delete copy batch={}", batch_id);
        return;
    }
    for (const auto& [id, file] : *batch->files) {
        struct stat st {};
        if (::lstat(file.source_path.c_str(), &st) != 0) continue;
        if (!source_unchanged(file, st)) continue;  // changed after the cut: it stays
        if (::unlink(file.source_path.c_str()) != 0) {
            logging::warn(kClipLog, "[clip:move] failed to delete {}: {}", file.source_path.native(),
                          Error::from_errno("", errno).text);
        }
    }
}

}  // namespace korvane::clipboard
