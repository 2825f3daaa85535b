#pragma once
// The file sender: the bytes of an offered batch leave only when a peer asks for them, the whole
// batch, one file, or a byte range of one file. Each request that passes its checks is registered in
// `file_sends` and answered on a thread of its own: per file ClipFileStart, 16,384-byte ClipFileChunk
// messages and ClipFileEnd, then ClipFilesEnd for a whole batch, all through the outbound channel,
// whose bounded capacity paces the disk reads. A cancel signal (a newer whole-batch request for the
// batch, or the peer's ClipFilesCancel) stops a send between chunks.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/shared.hpp"
#include "clipboard/worker.hpp"
#include "util/cancel_signal.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

// Progress is logged each time this many more bytes of a file went out, and at its end.
inline constexpr std::uint64_t kFileProgressStep = 8 * 1024 * 1024;

struct FileSendRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// None, or Some(FileSendRange { offset: 5, length: 10 }).
std::string describe_range(const std::optional<FileSendRange>& range);

// What one sender thread gets: copies of the records to send, in the order to send them.
struct FileSendJob {
    std::vector<SourceFile> files;
    FileSendKey key;
    std::optional<FileSendRange> range;
    CancelReceiver cancel;
    OutboundSender outbound;
    std::shared_ptr<ClipboardShared> shared;  // its `file_sends` and `file_batches`
    std::uint64_t serial = 0;                 // of the key's entry in `file_sends`
};

// True when the opened file is still what was offered: a regular file with the recorded size and
// last-write time. A record without a time never matches.
bool source_unchanged(const SourceFile& file, const struct stat& st);

// Checks a request for a batch of this machine (range none for ClipFilesRequest), picks what to send
// (a whole batch in relative-path order), registers the send and starts its thread. A whole-batch
// request replaces every running send of its batch; a request whose exact key is already sending
// starts nothing. Runs on the worker thread.
void send_requested_files(ClipWorkerContext& ctx, const FileSendKey& key, std::optional<FileSendRange> range);

// The sender thread's body. At its end it unregisters and, when it was the last send of a cut batch
// whose move arrived meanwhile, finishes the move.
void clip_send_files(FileSendJob job, const Clock& clock = system_clock());

// The outgoing half of a peer's ClipFilesCancel: stops every send of that batch and transfer.
void cancel_outgoing_file_sends(ClipboardShared& shared, std::uint64_t batch_id, std::uint64_t transfer_id);

// The worker's rows: each request logged, then handed to send_requested_files.
void answer_files_request(ClipWorkerContext& ctx, const protocol::ClipFilesRequest& m);
void answer_files_request(ClipWorkerContext& ctx, const protocol::ClipFilesRequestRange& m);

}  // namespace korvane::clipboard
