#include "net/peer_writer.hpp"

#include <fmt/format.h>

#include <deque>
#include <string>
#include <utility>

#include "logging.hpp"
#include "protocol/trace_record.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::net {

namespace {

constexpr std::string_view kLogTarget = "korvane::net";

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
        auto next_tick = clock_.now();  // the first heartbeat goes out at once
        for (;;) {
            if (shutdown_.raised()) co_return;
            // A tick that fell due during a write is taken now: ticks are not skipped.
            if (clock_.now() >= next_tick) {
                next_tick += kHeartbeatPeriod;
                if (!co_await write_frame(kHeartbeat, kWriteTimeout, std::chrono::steady_clock::now(), true)) co_return;
                continue;
            }
            const bool open = top_up();
            if (pending_.empty()) {
                if (!open) co_return;
                // Nothing is taken inside the race, so no message is lost to the losing side.
                auto woke = co_await (shutdown_.changed() || clock_.sleep_until(next_tick) || queue_.wait_ready());
                if (woke.index() == 0) co_return;  // raised, or its sender is gone
                continue;
            }
            OutboundMessage chosen = take_next();
            merge_moves(chosen);
            if (!co_await write_message(std::move(chosen))) co_return;
        }
    }

private:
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
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));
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
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (can_merge(chosen, shape, *it)) {
                replace(chosen, std::move(*it), "pending");
                it = pending_.erase(it);
            } else if (it->realtime_input) {
                return;
            } else {
                ++it;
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
        co_await qos_throttle(addr_, m, env_);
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
        auto outcome = co_await (frame_write(writer_, key_, encoded_) || clock_.sleep_until(clock_.now() + limit));
        if (outcome.index() == 1) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
            trace("write_timeout", std::nullopt, m, trace_start, [&] { return fmt::format("timeout_ms={}", ms); },
                  std::nullopt);
            co_return false;
        }
        if (const auto& status = std::get<0>(outcome); !status) {
            trace("write_error", std::nullopt, m, trace_start, [&] { return status.error().text; }, std::nullopt);
            co_return false;
        }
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
    std::deque<OutboundMessage> pending_;
    protocol::Bytes encoded_;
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
                   asio::bind_cancellation_slot(task.signal_->slot(), [signal = task.signal_, addr, held = std::move(held)](std::exception_ptr e) {
                       if (!e) return;
                       try {
                           std::rethrow_exception(e);
                       } catch (const asio::system_error& err) {
                           if (err.code() == asio::error::operation_aborted) return;  // aborted by its session
                           logging::warn(kLogTarget, "Peer {} writer failed: {}", addr.to_string(), err.what());
                       } catch (const std::exception& err) {
                           logging::warn(kLogTarget, "Peer {} writer failed: {}", addr.to_string(), err.what());
                       }
                   }));
    return task;
}

}  // namespace korvane::net
