#pragma once
// The reader behind one virtual file's stream: when a pasting program reads the file, it asks the
// peer for the unread range with ClipFilesRequestRange, naming itself by its own target id, and waits
// on a receive stream registered for exactly that request. Dropping a request in flight (an error, or
// the stream released before its end) unregisters its stream, cancels it and tells the peer with a
// ClipFilesCancel that never waits for room.
//
// A reader is used by one thread at a time (its virtual file stream holds it under a lock). It never
// holds the registry's lock and a stream's lock together.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "clipboard/receive_stream.hpp"
#include "clipboard/shared.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

// What every reader of one installed offer shares.
struct ReaderContext {
    std::shared_ptr<ClipboardShared> shared;  // its stream registry
    OutboundSender outbound;
    std::uint64_t batch_id = 0;
    Clock clock = system_clock();
    std::chrono::milliseconds idle_timeout{kStreamIdleTimeout};
};

// How often one reader asks again for the rest of its file after a silence, an early end or lost
// chunks.
inline constexpr std::uint8_t kMaxReaderResumes = 3;

struct VirtualFileReader {
    const ReaderContext* context = nullptr;
    std::optional<OutboundSender> outbound;  // none once released
    std::uint64_t batch_id = 0;
    std::uint64_t file_id = 0;
    std::uint64_t target_id = 0;  // names this reader as the exact receiver of its ranges
    std::uint64_t position = 0;   // the next byte to deliver
    std::uint64_t end = 0;        // the file's size
    // The request in flight: its transfer id and stream.
    std::optional<std::uint64_t> transfer_id;
    ReceiveStreamPtr stream;
    std::optional<StreamErrorKind> stored_error;  // a failure not resumed: later reads fail at once
    std::uint8_t retries = 0;
};

// A reader at `start` of a file of `size` bytes, with a fresh target id and no request yet. The
// context must outlive the reader.
VirtualFileReader new_virtual_file_reader(const ReaderContext& context, std::uint64_t file_id, std::uint64_t size,
                                          std::uint64_t start);

// Drops the request in flight (with its ClipFilesCancel) and the sender clone.
void release_virtual_file_reader(VirtualFileReader& reader);

// Up to buffer.size() bytes from the reader's position (0 at the end of the file): requests the unread
// range when no request is in flight and reads what arrives. A silence, an early end or lost chunks
// drop the request and ask again from the position under a new transfer id, up to three times; a
// range that delivers one byte more than asked fails with InvalidData. An error that is not resumed
// stays stored for later reads.
std::expected<std::size_t, StreamError> resume_file_transfer(VirtualFileReader& reader, std::span<std::uint8_t> buffer);

}  // namespace korvane::clipboard
