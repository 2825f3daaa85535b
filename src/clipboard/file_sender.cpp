#include "clipboard/file_sender.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "clipboard/moves.hpp"
#include "clipboard/senders.hpp"
#include "config/debug_text.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"
#include "util/progress.hpp"

namespace korvane::clipboard {

using config::debug_value;

namespace {

std::atomic<std::uint64_t> g_send_serial{1};

// An open source file, closed when this goes.
class SourceFd {
public:
    explicit SourceFd(int fd) : fd_(fd) {}
    SourceFd(const SourceFd&) = delete;
    SourceFd& operator=(const SourceFd&) = delete;
    ~SourceFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a source without following a link put in its place and without waiting on a FIFO, and checks
// that it is still the offered file.
Result<int> open_unchanged_source(const SourceFile& file) {
    const int fd = ::open(file.source_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno("", errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(Error::from_errno("", e));
    }
    if (!source_unchanged(file, st)) {
        ::close(fd);
        return fail("clipboard source changed since copy");
    }
    return fd;
}

Result<std::size_t> read_at(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return fail(Error::from_errno("", errno));
    }
}

// FNV-1a-64 of the whole content, read to its end.
Result<std::uint64_t> content_checksum(int fd, std::span<std::uint8_t> buffer) {
    Fnv1a64 h;
    std::uint64_t at = 0;
    for (;;) {
        auto n = read_at(fd, buffer, at);
        if (!n) return fail(n.error());
        if (*n == 0) return h.value();
        h.update(buffer.first(*n));
        at += *n;
    }
}

std::uint32_t wire_seq(std::uint64_t n) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

enum class FileOutcome { Sent, Abandoned, Canceled };

// One file of the job: start, chunks, end. An error is a failure of this file alone (logged by the
// caller); an abandoned file is one whose messages the channel refused.
Result<FileOutcome> send_one_file(FileSendJob& job, const SourceFile& file, std::span<std::uint8_t> buffer,
                                  const Clock& clock) {
    auto opened = open_unchanged_source(file);
    if (!opened) return fail(opened.error());
    SourceFd fd(*opened);

    const bool whole_batch = !job.key.file_id;
    std::uint64_t start = 0;
    std::uint64_t length = file.size;
    std::uint64_t checksum = 0;
    if (job.range) {  // a ranged request always names its file
        start = std::min(job.range->offset, file.size);
        length = std::min(file.size - start, job.range->length);
    } else if (whole_batch) {
        auto sum = content_checksum(fd.get(), buffer);
        if (!sum) return fail(sum.error());
        checksum = *sum;
    }
    const std::uint64_t transfer = job.key.transfer_id;
    logging::info(kClipLog,
                  "[clip:lifecycle] send_file_start transfer={} source_path_id={} target_path_id={} name=\"{}\" "
                  "size={} offset={} source_size={} checksum_mode={} path={}",
                  transfer, file.id, job.key.target_id, file.name, length, start, file.size,
                  whole_batch ? "Verified" : "Streaming", file.source_path.native());

    QueueReport report{.kind = QueueReportKind::File, .phase = "start", .transfer = transfer, .file = file.id,
                       .total = length};
    protocol::ClipFileStart head{.transfer_id = transfer, .id = file.id, .target_id = job.key.target_id,
                                 .name = file.name, .size = length, .checksum = checksum};
    if (!send_with_queue_report(job.outbound, std::move(head), report, clock)) return FileOutcome::Abandoned;

    report.phase = "chunk";
    std::uint64_t sent = 0;
    std::uint64_t seq = 0;
    std::uint64_t mark = kFileProgressStep;
    while (sent < length) {
        if (job.cancel.raised()) {
            logging::info(kClipLog, "[clip:lifecycle] send_file_canceled transfer={} file={} sent={}", transfer,
                          file.id, sent);
            return FileOutcome::Canceled;
        }
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - sent));
        auto n = read_at(fd.get(), buffer.first(want), start + sent);
        if (!n) return fail(n.error());
        if (*n == 0) break;  // shorter than recorded: the receiver's size check tells
        sent = saturating_add(sent, *n);
        report.seq = wire_seq(seq);
        report.sent = sent;
        protocol::ClipFileChunk chunk{.transfer_id = transfer, .id = file.id, .target_id = job.key.target_id,
                                      .seq = wire_seq(seq), .data = protocol::Bytes(buffer.begin(), buffer.begin() + *n)};
        if (!send_with_queue_report(job.outbound, std::move(chunk), report, clock)) return FileOutcome::Abandoned;
        if (progress_mark_due(sent, length, mark, kFileProgressStep)) {
            logging::info(kClipLog, "[clip:lifecycle] send_file_progress transfer={} file={} sent={}/{} offset={} source_size={}",
                          transfer, file.id, sent, length, start, file.size);
        }
        if (seq < std::numeric_limits<std::uint32_t>::max()) ++seq;
    }

    report.phase = "end";
    report.seq.reset();
    report.sent = sent;
    (void)send_with_queue_report(job.outbound,
                                 protocol::ClipFileEnd{.transfer_id = transfer, .id = file.id, .target_id = job.key.target_id},
                                 report, clock);
    logging::info(kClipLog,
                  "[clip:lifecycle] send_file_end transfer={} source_path_id={} target_path_id={} name=\"{}\" sent={} "
                  "offset={} source_size={}",
                  transfer, file.id, job.key.target_id, file.name, sent, start, file.size);
    return FileOutcome::Sent;
}

// Unregisters the send and reads the batch's move mark in one scope (`file_sends`, then
// `file_batches`, as everywhere), so that a move completion that found this send running is finished
// here, by the last send of the batch to end.
bool unregister_and_check_move(const FileSendJob& job) {
    ClipboardShared& shared = *job.shared;
    std::lock_guard sends_lock(shared.file_sends.mu);
    std::lock_guard batches_lock(shared.file_batches.mu);
    auto& sends = shared.file_sends.value;
    if (auto it = sends.find(job.key); it != sends.end() && it->second.serial == job.serial) sends.erase(it);
    const bool others = std::any_of(sends.begin(), sends.end(),
                                    [&](const auto& e) { return e.first.batch_id == job.key.batch_id; });
    if (others) return false;
    auto batch = shared.file_batches.value.find(job.key.batch_id);
    return batch != shared.file_batches.value.end() && batch->second.cut && batch->second.delete_pending;
}

}  // namespace

std::string describe_range(const std::optional<FileSendRange>& range) {
    if (!range) return "None";
    return fmt::format("Some(FileSendRange {{ offset: {}, length: {} }})", range->offset, range->length);
}

bool source_unchanged(const SourceFile& file, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return false;
    if (static_cast<std::uint64_t>(st.st_size) != file.size) return false;
    return file.modified && *file.modified == windows_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

void send_requested_files(ClipWorkerContext& ctx, const FileSendKey& key, std::optional<FileSendRange> range) {
    ClipboardShared& shared = *ctx.shared;
    auto outbound = outbound_sender(shared);
    if (!outbound) {
        logging::warn(kClipLog, "Cannot send requested clipboard files: outbound channel missing");
        return;
    }
    std::shared_ptr<const std::unordered_map<std::uint64_t, SourceFile>> batch_files;
    {
        std::lock_guard lock(shared.file_batches.mu);
        if (auto it = shared.file_batches.value.find(key.batch_id); it != shared.file_batches.value.end()) {
            batch_files = it->second.files;
        }
    }
    if (!batch_files) {
        logging::warn(kClipLog, "Clipboard file request for unknown batch {}", key.batch_id);
        return;
    }
    if (range && !key.file_id) {
        logging::warn(kClipLog, "[clip:lifecycle] refusing ranged batch request without file id batch={} transfer={}",
                      key.batch_id, key.transfer_id);
        return;
    }
    std::vector<SourceFile> picked;
    if (key.file_id) {
        if (auto it = batch_files->find(*key.file_id); it != batch_files->end()) picked.push_back(it->second);
    } else {
        for (const auto& [id, file] : *batch_files) picked.push_back(file);
        std::sort(picked.begin(), picked.end(),
                  [](const SourceFile& a, const SourceFile& b) { return a.relative_path < b.relative_path; });
    }
    if (picked.empty()) {
        logging::warn(kClipLog, "[clip:lifecycle] request_unknown_file batch={} transfer={} file={}", key.batch_id,
                      key.transfer_id, debug_value(key.file_id));
        return;
    }
    logging::info(kClipLog,
                  "[clip:lifecycle] send_begin batch={} transfer={} source_path_id={} target_path_id={} files={} range={}",
                  key.batch_id, key.transfer_id, debug_value(key.file_id), key.target_id, picked.size(),
                  describe_range(range));

    auto [cancel_tx, cancel_rx] = new_cancel_signal();
    const std::uint64_t serial = g_send_serial.fetch_add(1);
    {
        std::lock_guard lock(shared.file_sends.mu);
        auto& sends = shared.file_sends.value;
        if (sends.contains(key)) {
            logging::info(kClipLog, "[clip:lifecycle] send_already_active batch={} transfer={} file={}", key.batch_id,
                          key.transfer_id, debug_value(key.file_id));
            return;
        }
        if (!key.file_id) {
            for (auto it = sends.begin(); it != sends.end();) {
                if (it->first.batch_id != key.batch_id) {
                    ++it;
                    continue;
                }
                raise_cancel_signal(it->second.cancel);
                logging::warn(kClipLog,
                              "[clip:lifecycle] send_replace_active batch={} transfer={} file={} previous_transfer={} "
                              "previous_file={}",
                              key.batch_id, key.transfer_id, debug_value(key.file_id), it->first.transfer_id,
                              debug_value(it->first.file_id));
                it = sends.erase(it);
            }
        }
        sends.emplace(key, FileSend{.cancel = std::move(cancel_tx), .serial = serial});
    }

    FileSendJob job{.files = std::move(picked),
                    .key = key,
                    .range = range,
                    .cancel = std::move(cancel_rx),
                    .outbound = std::move(*outbound),
                    .shared = ctx.shared,
                    .serial = serial};
    const bool started = ctx.senders->spawn("file sender", [job = std::move(job), clock = ctx.clock]() mutable {
        clip_send_files(std::move(job), clock);
    });
    if (!started) {
        // The request stays unanswered; its key must not block a later identical request.
        std::lock_guard lock(shared.file_sends.mu);
        if (auto it = shared.file_sends.value.find(key); it != shared.file_sends.value.end() && it->second.serial == serial) {
            shared.file_sends.value.erase(it);
        }
    }
}

void clip_send_files(FileSendJob job, const Clock& clock) {
    const FileSendKey& key = job.key;
    std::vector<std::uint8_t> buffer(kClipChunkSize);
    for (const SourceFile& file : job.files) {
        if (job.cancel.raised()) {
            logging::info(kClipLog,
                          "[clip:lifecycle] send_canceled_before_file batch={} transfer={} request_file={} file={}",
                          key.batch_id, key.transfer_id, debug_value(key.file_id), file.id);
            break;
        }
        auto outcome = send_one_file(job, file, buffer, clock);
        if (!outcome) {
            logging::warn(kClipLog, "[clip:lifecycle] send_file_error batch={} transfer={} file={} path={}: {}",
                          key.batch_id, key.transfer_id, file.id, file.source_path.native(), outcome.error().text);
        }
    }
    if (job.cancel.raised()) {
        logging::info(kClipLog, "[clip:lifecycle] send_canceled batch={} transfer={} file={} notify=false",
                      key.batch_id, key.transfer_id, debug_value(key.file_id));
    } else {
        if (!key.file_id) {
            (void)send_outbound_blocking(job.outbound,
                                         protocol::ClipFilesEnd{.batch_id = key.batch_id, .transfer_id = key.transfer_id});
        }
        logging::info(kClipLog, "[clip:lifecycle] send_end_queued batch={} transfer={} file={}", key.batch_id,
                      key.transfer_id, debug_value(key.file_id));
    }
    if (unregister_and_check_move(job)) clip_move_finish(*job.shared, key.batch_id);
}

void cancel_outgoing_file_sends(ClipboardShared& shared, std::uint64_t batch_id, std::uint64_t transfer_id) {
    std::lock_guard lock(shared.file_sends.mu);
    auto& sends = shared.file_sends.value;
    bool any = false;
    for (auto it = sends.begin(); it != sends.end();) {
        if (it->first.batch_id != batch_id || it->first.transfer_id != transfer_id) {
            ++it;
            continue;
        }
        raise_cancel_signal(it->second.cancel);
        logging::info(kClipLog, "[clip:lifecycle] cancel_outgoing_applied batch={} transfer={} file={}", batch_id,
                      transfer_id, debug_value(it->first.file_id));
        it = sends.erase(it);
        any = true;
    }
    if (!any) {
        logging::info(kClipLog, "[clip:lifecycle] cancel_outgoing_missing batch={} transfer={}", batch_id, transfer_id);
    }
}

void answer_files_request(ClipWorkerContext& ctx, const protocol::ClipFilesRequest& m) {
    logging::info(kClipLog, "[clip:lifecycle] request_received batch={} transfer={} source_path_id={} target_path_id={}",
                  m.batch_id, m.transfer_id, debug_value(m.file_id), m.target_id);
    send_requested_files(ctx, FileSendKey{m.batch_id, m.transfer_id, m.file_id, m.target_id}, std::nullopt);
}

void answer_files_request(ClipWorkerContext& ctx, const protocol::ClipFilesRequestRange& m) {
    logging::info(kClipLog,
                  "[clip:lifecycle] range_request_received batch={} transfer={} source_path_id={} target_path_id={} "
                  "offset={} length={}",
                  m.batch_id, m.transfer_id, debug_value(m.file_id), m.target_id, m.offset, m.length);
    send_requested_files(ctx, FileSendKey{m.batch_id, m.transfer_id, m.file_id, m.target_id},
                         FileSendRange{m.offset, m.length});
}

void receive_files_cancel(ClipboardShared& shared, const protocol::ClipFilesCancel& m) {
    logging::info(kClipLog, "[clip:lifecycle] cancel_received batch={} transfer={}", m.batch_id, m.transfer_id);
    cancel_outgoing_file_sends(shared, m.batch_id, m.transfer_id);
}

}  // namespace korvane::clipboard
