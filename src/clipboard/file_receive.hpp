#pragma once
// The receiving side of file transfers, on the clipboard worker thread with the receive state
// locked: ClipFileStart picks the sink (the stream of the reader that asked, or a part file in the
// clipboard cache for a file that belongs to no offer), the chunks are tested and delivered, and
// ClipFileEnd verifies size and checksum and completes the file. A pushed file, once verified, is put
// on the clipboard by itself. The batch bookkeeping that offers and cancels share lives here too.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clipboard/shared.hpp"
#include "clipboard/worker.hpp"
#include "protocol/wire_message.hpp"

namespace korvane::clipboard {

// Printed as the retries after which a failed file of a batch is given up; the worker itself never
// requests a file again (a reader resumes on its own).
inline constexpr int kMaxClipRetries = 3;
inline constexpr std::uint64_t kFileReceiveProgressStep = 8ULL * 1024 * 1024;

void receive_file_start(ClipWorkerContext& ctx, ClipReceiveState& state, const protocol::ClipFileStart& m);
void receive_file_chunk(ClipWorkerContext& ctx, ClipReceiveState& state, const protocol::ClipFileChunk& m);
void receive_file_end(ClipWorkerContext& ctx, ClipReceiveState& state, const protocol::ClipFileEnd& m);

// Cancels the batch's started transfers (those of `transfer` only, when given) and, without a
// transfer, the streams prepared when the batch was registered. Nothing for a batch not held; the
// batch stays registered.
void recv_cancel(ClipboardShared& shared, ClipReceiveState& state, std::uint64_t batch_id,
                 std::optional<std::uint64_t> transfer_id);
// A peer's ClipFilesCancel: the sends of this machine for that transfer stop, and its receives go.
void receive_files_cancel(ClipboardShared& shared, ClipReceiveState& state, const protocol::ClipFilesCancel& m);
// A received batch has no transfer of its own, so a ClipFilesEnd for it is stale and changes nothing.
void receive_files_end(const ClipReceiveState& state, const protocol::ClipFilesEnd& m);
// True when the batch is held with exactly the offer's files, each with its prepared stream.
bool offer_matches_batch(const ClipReceiveState& state, std::uint64_t batch_id,
                         std::span<const protocol::ClipFileEntry> entries);

// The paths of a peer's ClipFileList that may go on the clipboard: those that name, without following
// a link, a file or folder inside this machine's clipboard cache (where pushed files land). Every other
// path is dropped with a warning.
std::vector<std::filesystem::path> cached_file_list(const std::filesystem::path& cache_dir,
                                                    const std::vector<std::string>& files);
// ClipFileList: the admitted paths go on the clipboard; a list with none left changes nothing.
void receive_file_list(ClipWorkerContext& ctx, const protocol::ClipFileList& m);

}  // namespace korvane::clipboard
