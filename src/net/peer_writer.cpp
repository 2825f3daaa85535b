#include "net/peer_writer.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>
#include <variant>

#include "logging.hpp"
#include "net/log_target.hpp"
#include "protocol/trace_record.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"
#include "util/continuation.hpp"
#include "util/ring_queue.hpp"
#include "util/task_end.hpp"

namespace korvane::net {

namespace {

using namespace asio::experimental::awaitable_operators;
using protocol::MouseMove;
using protocol::Routed;
using protocol::TrafficClass;

// How a queued message takes part in the merging of pointer moves.
enum class MoveShape { None, Plain, Routed };

MoveShape move_shape(const OutboundMessage& m) {
    if (protocol::holds<MouseMove>(m.message)) return MoveShape::Plain;
    // Realtime input behind one envelope was decoded when it was queued; the payload's tag byte then
    // tells a pointer move without decoding it again.
    const auto* r = std::get_if<Routed>(&m.message);
    if (r && m.realtime_input && !r->payload.empty() && r->payload[0] == MouseMove::kTag) return MoveShape::Routed;
    return MoveShape::None;
}

// Plain moves merge with plain moves; routed moves only with routed moves from the same origin to the
// same target, so moves meant for different machines never replace each other.
bool can_merge(const OutboundMessage& kept, MoveShape shape, const OutboundMessage& other) {
    if (move_shape(other) != shape) return false;
    if (shape == MoveShape::Plain) return true;
    const auto& a = std::get<Routed>(kept.message);
    const auto& b = std::get<Routed>(other.message);
    return a.origin_device_id == b.origin_device_id && a.target_device_id == b.target_device_id;
}

MouseMove position_of(const OutboundMessage& m) {
    if (const auto* mm = std::get_if<MouseMove>(&m.message)) return *mm;
    if (auto inner = protocol::routed_payload_message(m.message)) {
        if (const auto* mm = std::get_if<MouseMove>(&*inner)) return *mm;
    }
    return {};
}

const protocol::WireMessage kHeartbeat{protocol::Heartbeat{}};

// The writer is two coroutines on one strand, so they share their state without a lock: the loop,
// which waits only on its queue and writes, and a watchdog with the connection's one timer, armed for
// the next heartbeat or, once that has passed during a write, for the write's deadline. A write that
// ends before the next tick (nearly every one) touches no timer at all. The watchdog tells the loop of
// a due heartbeat, and of the shutdown signal, by interrupting its queue wait; it ends an overdue
// write by cancelling it.
class Writer {
public:
    Writer(FrameWriter writer, SocketAddr addr, CancelReceiver shutdown, OutboundReceiver queue,
           std::shared_ptr<ClipboardActivityDeadline> deadline, crypto::Key key, OutboundEnv env)
        : writer_(std::move(writer)),
          addr_(addr),
          shutdown_(std::move(shutdown)),
          queue_(std::move(queue)),
          deadline_(std::move(deadline)),
          key_(key),
          env_(env),
          clock_(env_.clock) {}

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    ~Writer() {
        // Senders see a closed queue from here on; the peer sees the end of this direction.
        queue_.close();
        asio::error_code ignored;
        writer_.stream()->shutdown(asio::socket_base::shutdown_send, ignored);
    }

    asio::awaitable<void> run() {
        timer_ = clock_.make_timer(co_await asio::this_coro::executor);
        next_tick_ = clock_.now();  // the first heartbeat goes out at once
        co_await (loop() || watchdog());
    }

private:
    asio::awaitable<void> loop() {
        for (;;) {
            if (stop_ || shutdown_.raised()) co_return;
            // A tick that fell due during a write is taken now: ticks are not skipped.
            if (clock_.now() >= next_tick_) {
                next_tick_ += kHeartbeatPeriod;
                timer_->cancel();  // the watchdog arms itself for the new tick
                if (!co_await write_frame(kHeartbeat, kWriteTimeout, std::chrono::steady_clock::now(), true)) co_return;
                continue;
            }
            const bool open = top_up();
            if (pending_.empty()) {
                if (!open) co_return;
                // Returns for a message, the queue's end, or the watchdog (a tick, the shutdown).
                co_await queue_.wait_ready(queue_waiter_);
                continue;
            }
            OutboundMessage chosen = take_next();
            merge_moves(chosen);
            if (!co_await write_message(std::move(chosen))) co_return;
        }
    }

    asio::awaitable<void> watchdog() {
        for (;;) {
            const auto now = clock_.now();
            auto wake_at = Clock::steady_time::max();
            if (writing_) {
                if (now >= write_deadline_) {
                    timed_out_ = true;
                    write_cancel_.emit(asio::cancellation_type::terminal);
                } else {
                    // A tick during a write is taken after it; until then only the deadline counts.
                    wake_at = next_tick_ > now ? std::min(next_tick_, write_deadline_) : write_deadline_;
                }
            } else if (now >= next_tick_) {
                queue_.interrupt();  // the loop takes the tick, and re-arms this watch as it does
            } else {
                wake_at = next_tick_;
            }
            timer_->expires_at(wake_at);
            std::variant<bool, std::monostate> woke;
            try {
                woke = co_await (timer_->wait() || shutdown_.changed());
            } catch (...) {
                // The writer is ending; a write still in progress must not outlive it.
                if (writing_) write_cancel_.emit(asio::cancellation_type::terminal);
                throw;
            }
            if (woke.index() == 1) {  // raised, or its sender is gone
                stop_ = true;
                queue_.interrupt();
                co_return;
            }
        }
    }

    // Moves waiting messages from the queue to the end of the pending list until it holds a batch.
    // False once the queue is closed and drained.
    bool top_up() {
        while (pending_.size() < kWriterBatch) {
            auto r = queue_.try_receive();
            if (r.status != OutboundReceiver::TryStatus::Item) return r.status != OutboundReceiver::TryStatus::Closed;
            pending_.push_back(std::move(*r.value));
        }
        return true;
    }

    // The first realtime input, else the first control message, else the first deferred control
    // message, else the oldest message; by the class worked out when each was queued.
    OutboundMessage take_next() {
        std::optional<std::size_t> control, deferred, pick;
        for (std::size_t i = 0; i < pending_.size() && !pick; ++i) {
            switch (pending_[i].traffic_class) {
                case TrafficClass::RealtimeInput: pick = i; break;
                case TrafficClass::Control: if (!control) control = i; break;
                case TrafficClass::DeferredControl: if (!deferred) deferred = i; break;
                case TrafficClass::LowPriorityData: break;
            }
        }
        const std::size_t at = pick ? *pick : control ? *control : deferred ? *deferred : 0;
        OutboundMessage m = std::move(pending_[at]);
        pending_.erase(at);
        return m;
    }

    // Replaces a chosen pointer move by the newest move of its run: first from the pending list, up to
    // the first other input (moves behind a press, release, scroll, key or focus stay behind it), then
    // from the queue. Moves in the queue are newer than everything pending, so the queue is only
    // looked at when no other input stopped the walk: merging one of them would move the pointer past
    // that input, and a click would land where the pointer went afterwards.
    void merge_moves(OutboundMessage& chosen) {
        const MoveShape shape = move_shape(chosen);
        if (shape == MoveShape::None) return;
        for (std::size_t i = 0; i < pending_.size();) {
            if (can_merge(chosen, shape, pending_[i])) {
                replace(chosen, std::move(pending_[i]), "pending");
                pending_.erase(i);
            } else if (pending_[i].realtime_input) {
                return;
            } else {
                ++i;
            }
        }
        for (std::size_t n = 0; n < kWriterBatch; ++n) {
            auto r = queue_.try_receive();
            if (r.status != OutboundReceiver::TryStatus::Item) return;
            if (can_merge(chosen, shape, *r.value)) {
                replace(chosen, std::move(*r.value), "try_recv");
                continue;
            }
            const bool input = r.value->realtime_input;
            pending_.push_back(std::move(*r.value));
            if (input) return;
        }
    }

    void replace(OutboundMessage& chosen, OutboundMessage newer, std::string_view source) {
        if (env_.trace.input_trace && logging::enabled(logging::Level::Info, kLogTarget)) {
            const auto dropped = position_of(chosen);
            const auto kept = position_of(newer);
            logging::info(kLogTarget, "[input:net:coalesce] addr={} source={} dropped=MouseMove({}, {}) kept=MouseMove({}, {})",
                          addr_.to_string(), source, dropped.dx, dropped.dy, kept.dx, kept.dy);
        }
        chosen = std::move(newer);
    }

    asio::awaitable<bool> write_message(OutboundMessage m) {
        const auto trace_start = std::chrono::steady_clock::now();
        if (m.traffic_class == TrafficClass::LowPriorityData) co_await qos_throttle(addr_, m, env_);
        mark_clipboard_activity(*deadline_, m, clock_.epoch_ms());
        co_return co_await write_frame(m.message, m.bulk_transfer ? kBulkWriteTimeout : kWriteTimeout, trace_start,
                                       false);
    }

    // One frame under a time-out. False when the writer must end.
    asio::awaitable<bool> write_frame(const protocol::WireMessage& m, std::chrono::seconds limit,
                                      std::chrono::steady_clock::time_point trace_start, bool heartbeat) {
        encoded_.clear();
        protocol::message_encode_into(m, encoded_);
        if (encoded_.size() > kMaxMessageSize) {
            // Refused before sealing: the peer's reader would skip such a frame, and nothing of it
            // has touched the connection, which stays good for the messages behind it.
            logging::warn(kLogTarget, "Dropping message for {} that no frame can carry: msg={} bytes={} limit={}",
                          addr_.to_string(), protocol::message_kind_name(m), encoded_.size(), kMaxMessageSize);
            trace("write_error", std::nullopt, m, trace_start, [] { return std::string("message too large"); },
                  std::nullopt);
            co_return true;
        }
        auto sealed = writer_.seal(key_, encoded_);
        if (!sealed) {
            trace("write_error", std::nullopt, m, trace_start, [&] { return sealed.error().text; }, std::nullopt);
            co_return false;
        }
        const std::array<asio::const_buffer, 2> frame{
            asio::buffer(sealed->header.data(), sealed->header.size()),
            asio::buffer(sealed->ciphertext.data(), sealed->ciphertext.size()),
        };
        // The deadline is the watchdog's to enforce: its next wake-up (the next tick) comes before it.
        writing_ = true;
        write_deadline_ = clock_.now() + limit;
        asio::error_code ec;
        co_await asio::async_write(
            *writer_.stream(), frame,
            as_continuation(asio::bind_cancellation_slot(write_cancel_.slot(), asio::redirect_error(asio::use_awaitable, ec))));
        writing_ = false;
        if (timed_out_) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
            trace("write_timeout", std::nullopt, m, trace_start, [&] { return fmt::format("timeout_ms={}", ms); },
                  std::nullopt);
            co_return false;
        }
        if (ec) {
            const auto text = frame_stream_error(ec).text;
            trace("write_error", std::nullopt, m, trace_start, [&] { return text; }, std::nullopt);
            co_return false;
        }
        writer_.mark_written(*sealed);
        trace("write", writer_.last_counter(), m, trace_start,
              [&] { return heartbeat ? std::string("heartbeat") : fmt::format("pending_after={}", pending_.size()); },
              writer_.last_frame());
        co_return true;
    }

    // Builds the extra text only when a record will be written.
    template <class Extra>
    void trace(std::string_view stage, std::optional<std::uint32_t> frame, const protocol::WireMessage& m,
               std::chrono::steady_clock::time_point start, Extra&& extra,
               const std::optional<protocol::FrameStats>& stats) const {
        if (!env_.trace.any()) return;
        protocol::write_trace_record(env_.trace, stage, addr_, frame, m, start, extra(), stats);
    }

    FrameWriter writer_;
    SocketAddr addr_;
    CancelReceiver shutdown_;
    OutboundReceiver queue_;
    std::shared_ptr<ClipboardActivityDeadline> deadline_;
    crypto::Key key_;
    OutboundEnv env_;
    Clock clock_;
    RingQueue<OutboundMessage> pending_;
    protocol::Bytes encoded_;

    OutboundReceiver::Waiter queue_waiter_;
    std::unique_ptr<ClockTimer> timer_;
    Clock::steady_time next_tick_{};
    bool writing_ = false;
    Clock::steady_time write_deadline_{};
    asio::cancellation_signal write_cancel_;
    bool timed_out_ = false;
    bool stop_ = false;
};

}  // namespace

asio::awaitable<void> peer_writer(FrameWriter writer, SocketAddr addr, CancelReceiver shutdown, OutboundReceiver queue,
                                  std::shared_ptr<ClipboardActivityDeadline> clipboard_activity_deadline,
                                  crypto::Key group_key, OutboundEnv env) {
    Writer w(std::move(writer), addr, std::move(shutdown), std::move(queue), std::move(clipboard_activity_deadline),
             group_key, env);
    co_await w.run();
}

void PeerWriterTask::abort() const {
    if (!signal_) return;
    asio::post(*strand_, [signal = signal_] { signal->emit(asio::cancellation_type::terminal); });
}

PeerWriterTask start_peer_writer(asio::any_io_executor executor, FrameWriter writer, SocketAddr addr,
                                 CancelReceiver shutdown, OutboundReceiver queue,
                                 std::shared_ptr<ClipboardActivityDeadline> clipboard_activity_deadline,
                                 crypto::Key group_key, OutboundEnv env, std::shared_ptr<void> held) {
    PeerWriterTask task;
    task.strand_.emplace(asio::make_strand(executor));
    task.signal_ = std::make_shared<asio::cancellation_signal>();
    asio::co_spawn(*task.strand_,
                   peer_writer(std::move(writer), addr, std::move(shutdown), std::move(queue),
                               std::move(clipboard_activity_deadline), group_key, env),
                   asio::bind_cancellation_slot(
                       task.signal_->slot(),
                       // The signal and `held` live as long as the task; a writer aborted by its session
                       // ended as it should.
                       on_task_failure([signal = task.signal_, addr, held = std::move(held)](std::string why) {
                           logging::warn(kLogTarget, "Peer {} writer failed: {}", addr.to_string(), why);
                       }, OnCancel::Ignore)));
    return task;
}

}  // namespace korvane::net
