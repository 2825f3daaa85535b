#pragma once
// The bounded, verified byte queue between the clipboard worker, which takes a transfer's chunks off
// the wire, and a thread that reads them for a pasting program (the delayed image object, the virtual
// files' streams). At most 16 MiB (plus one chunk) wait in it: a push beyond that blocks the worker
// until the reader catches up or the stream is cancelled or failed.
//
// All state lies under the stream's one mutex, which is never held while another lock is taken; one
// condition variable serves both sides and every change wakes all waiters.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace korvane::clipboard {

inline constexpr std::uint64_t kStreamQueueLimit = 16 * 1024 * 1024;
// How long a reader waits for news before it gives up, between two wake-ups.
inline constexpr std::chrono::seconds kStreamIdleTimeout{15};

enum class StreamErrorKind : std::uint8_t { Interrupted, InvalidData, TimedOut, Other };

struct StreamError {
    StreamErrorKind kind = StreamErrorKind::Other;
    std::string text;
};

class ReceiveStream {
public:
    // An open stream for a transfer of `expected` bytes, with no checksum test yet.
    explicit ReceiveStream(std::uint64_t expected);

    // Re-arms the stream for a new transfer: counters, queue and flags start afresh.
    void reset(std::uint64_t expected, std::uint64_t expected_checksum);
    // Accepts the chunk when it is the next in sequence and fits the announced size; waits while
    // 16 MiB are queued. A refused chunk fails the stream.
    bool push(std::uint32_t seq, std::span<const std::uint8_t> bytes);
    // Verifies size and checksum (0: no checksum test); a mismatch fails the stream.
    bool finish();
    void cancel();
    // Copies what the front chunk still holds (up to the buffer's length): the count, 0 at the end of
    // a verified transfer, or the error. A failed or cancelled stream reports that before queued data.
    std::expected<std::size_t, StreamError> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds idle_timeout);

private:
    std::mutex mu_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::uint64_t front_offset_ = 0;
    std::uint64_t queued_ = 0;
    std::uint64_t expected_ = 0;
    std::uint64_t expected_checksum_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t checksum_ = 0;
    std::uint64_t next_progress_ = 0;
    std::uint32_t expected_seq_ = 0;
    bool complete_ = false;
    bool canceled_ = false;
    bool failed_ = false;
};

using ReceiveStreamPtr = std::shared_ptr<ReceiveStream>;

inline ReceiveStreamPtr new_receive_stream(std::uint64_t expected) { return std::make_shared<ReceiveStream>(expected); }

}  // namespace korvane::clipboard
