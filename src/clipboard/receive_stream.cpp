#include "clipboard/receive_stream.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "clipboard/shared.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"
#include "util/progress.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

namespace {

constexpr std::uint64_t kStreamProgressStep = 8ULL * 1024 * 1024;
constexpr std::chrono::milliseconds kPushWaitSlice{50};
constexpr std::chrono::seconds kPushLogEvery{1};

std::uint64_t fnv_continue(std::uint64_t state, std::span<const std::uint8_t> bytes) {
    Fnv1a64 sum(state);
    sum.update(bytes);
    return sum.value();
}

}  // namespace

ReceiveStream::ReceiveStream(std::uint64_t expected, Clock clock)
    : clock_(std::move(clock)), expected_(expected), checksum_(kFnv1a64OffsetBasis), next_progress_(kStreamProgressStep) {}

void ReceiveStream::reset(std::uint64_t expected, std::uint64_t expected_checksum) {
    std::lock_guard lock(mu_);
    expected_ = expected;
    expected_checksum_ = expected_checksum;
    received_ = queued_ = front_offset_ = 0;
    expected_seq_ = 0;
    checksum_ = kFnv1a64OffsetBasis;
    next_progress_ = kStreamProgressStep;
    chunks_.clear();
    complete_ = canceled_ = failed_ = lost_ = false;
    changed_locked();
}

bool ReceiveStream::push(std::uint32_t seq, std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(mu_);
    const auto n = static_cast<std::uint64_t>(bytes.size());
    std::optional<Clock::steady_time> waiting_since;
    auto mark = std::chrono::duration_cast<Clock::duration>(kPushLogEvery);
    auto waited = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - *waiting_since); };
    auto room = [&] { return queued_ < kStreamQueueLimit || canceled_ || failed_ || lost_; };
    // The stall is counted from the wait's start or from the reader's latest read, whichever is later.
    Clock::steady_time last_read{};
    std::uint64_t reads_seen = reads_;
    while (!room()) {
        if (!waiting_since) waiting_since = last_read = clock_.now();
        clock_.wait_for(changed_, lock, kPushWaitSlice, room);
        if (reads_ != reads_seen) {
            reads_seen = reads_;
            last_read = clock_.now();
        }
        if (waited() >= mark) {
            logging::info(kClipLog,
                          "[clip:stream] backpressure_wait queued={} limit={} received={}/{} seq={} waited_ms={}",
                          queued_, kStreamQueueLimit, received_, expected_, seq, waited().count());
            mark += kPushLogEvery;
        }
        if (!room() && clock_.now() - last_read >= kStreamPushStall) {
            logging::warn(kClipLog,
                          "[clip:stream] push_stalled reader took nothing for {} ms queued={} received={}/{} seq={}",
                          std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - last_read).count(),
                          queued_, received_, expected_, seq);
            failed_ = true;
            changed_locked();
            return false;
        }
    }
    if (waiting_since) {
        logging::info(kClipLog, "[clip:stream] backpressure_released queued={} received={}/{} seq={} waited_ms={}",
                      queued_, received_, expected_, seq, waited().count());
    }
    // A lost stream keeps what it holds for its reader, who asks again from there; failing it now
    // would hide those bytes.
    if (lost_) return false;
    if (canceled_ || failed_ || seq != expected_seq_) {
        logging::warn(kClipLog, "[clip:stream] push_rejected seq={} expected_seq={} canceled={} failed={} received={}/{}",
                      seq, expected_seq_, canceled_, failed_, received_, expected_);
        failed_ = true;
        changed_locked();
        return false;
    }
    if (saturating_add(received_, n) > expected_) {
        logging::warn(kClipLog, "[clip:stream] push_overflow received={} incoming={} expected={}", received_, n, expected_);
        failed_ = true;
        changed_locked();
        return false;
    }
    received_ = saturating_add(received_, n);
    checksum_ = fnv_continue(checksum_, bytes);
    expected_seq_ = seq == std::numeric_limits<std::uint32_t>::max() ? seq : seq + 1;
    queued_ = saturating_add(queued_, n);
    // An empty chunk queues nothing: the reader would take it for the end of the data.
    if (n > 0) chunks_.emplace_back(bytes.begin(), bytes.end());
    if (progress_mark_due(received_, expected_, next_progress_, kStreamProgressStep)) {
        logging::info(kClipLog, "[clip:stream] recv_progress received={}/{} queued={} seq={}", received_, expected_,
                      queued_, seq);
    }
    changed_locked();
    return true;
}

bool ReceiveStream::finish() {
    std::lock_guard lock(mu_);
    const bool checksum_mismatch = expected_checksum_ != 0 && expected_checksum_ != checksum_;
    const bool ok = !canceled_ && !failed_ && received_ == expected_ && !checksum_mismatch;
    if (!ok) {
        logging::warn(kClipLog,
                      "[clip:stream] finish_failed canceled={} failed={} received={}/{} checksum={} expected_checksum={}",
                      canceled_, failed_, received_, expected_, checksum_, expected_checksum_);
    } else {
        logging::info(kClipLog, "[clip:stream] finish_ok received={} expected={}", received_, expected_);
    }
    complete_ = ok;
    failed_ = !ok;
    changed_locked();
    return ok;
}

void ReceiveStream::cancel() {
    std::lock_guard lock(mu_);
    canceled_ = true;
    chunks_.clear();
    queued_ = 0;
    front_offset_ = 0;
    changed_locked();
}

std::expected<std::size_t, StreamError> ReceiveStream::read(std::span<std::uint8_t> buffer,
                                                           std::chrono::milliseconds idle_timeout) {
    std::unique_lock lock(mu_);
    for (;;) {
        if (canceled_) return std::unexpected(StreamError{StreamErrorKind::Interrupted, "clipboard stream canceled"});
        if (failed_) return std::unexpected(StreamError{StreamErrorKind::InvalidData, "clipboard stream failed"});
        if (!chunks_.empty()) {
            auto& front = chunks_.front();
            const std::size_t k = std::min<std::size_t>(front.size() - front_offset_, buffer.size());
            std::memcpy(buffer.data(), front.data() + front_offset_, k);
            front_offset_ += k;
            queued_ -= std::min<std::uint64_t>(queued_, k);
            if (front_offset_ == front.size()) {
                chunks_.pop_front();
                front_offset_ = 0;
            }
            ++reads_;
            changed_locked();
            return k;
        }
        if (lost_) return std::unexpected(StreamError{StreamErrorKind::ConnectionReset, "clipboard stream lost chunks"});
        if (complete_) return 0;
        const std::uint64_t seen = changes_;
        if (!clock_.wait_for(changed_, lock, idle_timeout, [&] { return changes_ != seen; })) {
            return std::unexpected(StreamError{StreamErrorKind::TimedOut, "clipboard stream idle timeout"});
        }
    }
}

bool ReceiveStream::done() {
    std::lock_guard lock(mu_);
    return complete_ || canceled_ || failed_ || lost_;
}

void ReceiveStream::lose() {
    std::lock_guard lock(mu_);
    lost_ = true;
    changed_locked();
}

std::uint64_t ReceiveStream::checksum() {
    std::lock_guard lock(mu_);
    return checksum_;
}

}  // namespace korvane::clipboard
