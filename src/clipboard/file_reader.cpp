#include "clipboard/file_reader.hpp"

#include <algorithm>

#include "clipboard/ids.hpp"
#include "clipboard/senders.hpp"
#include "logging.hpp"

namespace korvane::clipboard {

namespace {

// Unregisters and cancels the stream of the request in flight and tells the peer, without waiting
// (a full or closed channel loses the notice).
void drop_request(VirtualFileReader& r) {
    if (!r.stream || !r.transfer_id) {
        r.stream.reset();
        r.transfer_id.reset();
        return;
    }
    r.context->shared->file_stream_registry.remove(FileStreamKey{r.file_id, r.target_id, *r.transfer_id});
    r.stream->cancel();
    if (r.outbound) {
        (void)try_send_message(*r.outbound, protocol::ClipFilesCancel{.batch_id = r.batch_id, .transfer_id = *r.transfer_id});
    }
    r.stream.reset();
    r.transfer_id.reset();
}

// A silence, an early end and a reset (chunks lost with a connection) are worth asking again for;
// a cancel or bad data are not.
bool resumable(StreamErrorKind kind) {
    return kind == StreamErrorKind::TimedOut || kind == StreamErrorKind::UnexpectedEof ||
           kind == StreamErrorKind::ConnectionReset;
}

std::unexpected<StreamError> stored(VirtualFileReader& r, StreamError e) {
    r.stored_error = e.kind;
    return std::unexpected(std::move(e));
}

}  // namespace

VirtualFileReader new_virtual_file_reader(const ReaderContext& context, std::uint64_t file_id, std::uint64_t size,
                                          std::uint64_t start) {
    return VirtualFileReader{.context = &context,
                             .outbound = context.outbound,
                             .batch_id = context.batch_id,
                             .file_id = file_id,
                             .target_id = next_clipboard_id(context.clock),
                             .position = start,
                             .end = size,
                             .transfer_id = std::nullopt,
                             .stream = nullptr,
                             .stored_error = std::nullopt,
                             .retries = 0};
}

void release_virtual_file_reader(VirtualFileReader& reader) {
    drop_request(reader);
    reader.outbound.reset();
}

std::expected<std::size_t, StreamError> resume_file_transfer(VirtualFileReader& r, std::span<std::uint8_t> buffer) {
    if (r.position >= r.end || buffer.empty()) return 0;
    if (r.stored_error) return std::unexpected(StreamError{*r.stored_error, "clipboard file read failed before"});
    const std::uint64_t remaining = r.end - r.position;
    const ReaderContext& c = *r.context;
    for (;;) {
        if (!r.stream) {
            const std::uint64_t transfer = next_clipboard_id(c.clock);
            auto stream = new_receive_stream(remaining, c.clock);
            (void)c.shared->file_stream_registry.insert(FileStreamKey{r.file_id, r.target_id, transfer}, stream);
            r.transfer_id = transfer;
            r.stream = stream;
            const protocol::ClipFilesRequestRange request{.batch_id = r.batch_id,
                                                          .transfer_id = transfer,
                                                          .file_id = r.file_id,
                                                          .target_id = r.target_id,
                                                          .offset = r.position,
                                                          .length = remaining};
            if (!r.outbound || !send_outbound_blocking(*r.outbound, request).queued()) {
                drop_request(r);
                return stored(r, StreamError{StreamErrorKind::BrokenPipe, "clipboard request channel closed"});
            }
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), remaining));
        std::expected<std::size_t, StreamError> got = r.stream->read(buffer.first(want), c.idle_timeout);
        if (got && *got == 0) {
            got = std::unexpected(StreamError{StreamErrorKind::UnexpectedEof, "clipboard stream ended early"});
        } else if (got && *got == remaining) {
            // The range is all there: it must end cleanly, without a byte more than asked for.
            std::uint8_t scratch = 0;
            auto extra = r.stream->read(std::span(&scratch, 1), c.idle_timeout);
            if (!extra) {
                got = std::unexpected(extra.error());
            } else if (*extra != 0) {
                got = std::unexpected(StreamError{StreamErrorKind::InvalidData, "peer sent more than the requested range"});
            }
        }
        if (got) {
            r.position += *got;
            if (r.position == r.end) {
                r.stream.reset();  // the worker took it out of the registry when the transfer started
                r.transfer_id.reset();
            }
            return *got;
        }
        drop_request(r);
        if (r.retries < kMaxReaderResumes && resumable(got.error().kind)) {
            ++r.retries;
            logging::warn(kClipLog, "[clip:resume] batch={} file={} target={} offset={} remaining={} retry={} error={}",
                          r.batch_id, r.file_id, r.target_id, r.position, remaining, r.retries, got.error().text);
            continue;  // the same range again, under a new transfer id
        }
        logging::warn(kClipLog, "[clip:stream] reader failed batch={} file={} target={} offset={} remaining={} error={}",
                      r.batch_id, r.file_id, r.target_id, r.position, remaining, got.error().text);
        return stored(r, got.error());
    }
}

}  // namespace korvane::clipboard
