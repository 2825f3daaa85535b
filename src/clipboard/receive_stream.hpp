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
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "net/io_error.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

inline constexpr std::uint64_t kStreamQueueLimit = 16 * 1024 * 1024;
// How long a reader waits for news before it gives up, between two wake-ups.
inline constexpr std::chrono::seconds kStreamIdleTimeout{15};

// A push that waits for room gives up once the reader has taken nothing for this long: a reader
// that stopped reading must not hold the worker (and every clipboard message behind it) for good.
inline constexpr std::chrono::seconds kStreamPushStall{15};

using StreamErrorKind = net::IoKind;

struct StreamError {
    StreamErrorKind kind = StreamErrorKind::Other;
    std::string text;
};

class ReceiveStream {
public:
    // An open stream for a transfer of `expected` bytes, with no checksum test yet. Its waits run on
    // `clock`.
    explicit ReceiveStream(std::uint64_t expected, Clock clock = system_clock());

    // Re-arms the stream for a new transfer: counters, queue and flags start afresh.
    void reset(std::uint64_t expected, std::uint64_t expected_checksum);
    // Accepts the chunk when it is the next in sequence and fits the announced size; waits while
    // 16 MiB are queued, and fails the stream when the reader takes nothing for 15 s meanwhile. A
    // refused chunk fails the stream.
    bool push(std::uint32_t seq, std::span<const std::uint8_t> bytes);
    // Verifies size and checksum (0: no checksum test); a mismatch fails the stream.
    bool finish();
    void cancel();
    // The chunks after the accepted ones went missing (a dropped connection took them with it): the
    // reader still gets every byte queued, then ConnectionReset, and can ask again from there. Nothing
    // is accepted any more.
    void lose();
    // Copies what the front chunk still holds (up to the buffer's length): the count, 0 at the end of
    // a verified transfer, or the error. A failed or cancelled stream reports that before queued data,
    // a lost one after it.
    std::expected<std::size_t, StreamError> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds idle_timeout);
    // The flags, for the worker's bookkeeping: a stream that is complete, cancelled, failed or lost is
    // done.
    bool done();
    // The FNV-1a-64 state over the bytes accepted since the last reset: the worker's end verifies a
    // stream-backed transfer with it instead of hashing the same bytes a second time.
    std::uint64_t checksum();

private:
    // Wakes every waiter; the caller holds mu_.
    void changed_locked() {
        ++changes_;
        changed_.notify_all();
    }

    const Clock clock_;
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
    bool lost_ = false;
    std::uint64_t changes_ = 0;  // grows with every change a waiter may care about
    std::uint64_t reads_ = 0;    // grows with every read that took bytes
};

using ReceiveStreamPtr = std::shared_ptr<ReceiveStream>;

inline ReceiveStreamPtr new_receive_stream(std::uint64_t expected, Clock clock = system_clock()) {
    return std::make_shared<ReceiveStream>(expected, std::move(clock));
}

}  // namespace korvane::clipboard

namespace korvane::clipboard {

// Names one reader's stream: the offered file, the reader (its target id) and the request it sent.
struct FileStreamKey {
    std::uint64_t file_id = 0;
    std::uint64_t target_id = 0;
    std::uint64_t transfer_id = 0;
    friend auto operator<=>(const FileStreamKey&, const FileStreamKey&) = default;
};

// The map through which a reader's stream reaches the worker: the reader inserts it before it sends
// its request, the worker takes it out when the transfer's start arrives. One per machine. Its mutex
// is taken only around one insert, take or removal, never while a stream's lock is held.
class FileStreamRegistry {
public:
    // Inserts, replacing (and handing back) a stream already under the key.
    ReceiveStreamPtr insert(const FileStreamKey& key, ReceiveStreamPtr stream) {
        std::lock_guard lock(mu_);
        auto& slot = streams_[key];
        return std::exchange(slot, std::move(stream));
    }
    ReceiveStreamPtr take(const FileStreamKey& key) {
        std::lock_guard lock(mu_);
        auto node = streams_.extract(key);
        return node ? std::move(node.mapped()) : nullptr;
    }
    void remove(const FileStreamKey& key) { (void)take(key); }
    // At shutdown: every reader still waiting for its transfer's start gives up.
    void cancel_all() {
        std::map<FileStreamKey, ReceiveStreamPtr> streams;
        {
            std::lock_guard lock(mu_);
            streams.swap(streams_);
        }
        for (auto& [key, stream] : streams) stream->cancel();
    }
    std::size_t size() {
        std::lock_guard lock(mu_);
        return streams_.size();
    }

private:
    std::mutex mu_;
    std::map<FileStreamKey, ReceiveStreamPtr> streams_;
};

}  // namespace korvane::clipboard
