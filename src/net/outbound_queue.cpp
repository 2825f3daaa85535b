#include "net/outbound_queue.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "logging.hpp"
#include "net/log_target.hpp"
#include "protocol/trace_record.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::net {

namespace {

using protocol::TrafficClass;
using namespace asio::experimental::awaitable_operators;

bool is_plain_move(const OutboundMessage& m) { return protocol::holds<protocol::MouseMove>(m.message); }

// Key codes show only while input tracing is on: typed passwords must not reach the log.
std::string debug_form(const OutboundMessage& m, const OutboundEnv& env) {
    return protocol::format_wire_message(m.message, env.trace.input_trace);
}

// Tries at once, then waits for a slot until `deadline`; Full means the time ran out.
asio::awaitable<SendResult<OutboundMessage>> queue_before(OutboundSender& sender, OutboundMessage message,
                                                          Clock::steady_time deadline, Clock clock) {
    for (;;) {
        auto r = try_queue_message(sender, std::move(message));
        if (r.status != SendStatus::Full || clock.now() >= deadline) co_return r;
        message = std::move(*r.value);
        co_await (sender.wait_space() || clock.sleep_until(deadline));
    }
}

// The input age while low-priority data must give way to realtime input; none otherwise.
std::optional<std::uint64_t> throttle_input_age(TrafficClass cls, std::uint64_t now) {
    if (cls != TrafficClass::LowPriorityData) return std::nullopt;
    const auto last = last_realtime_input_ms.load(std::memory_order_relaxed);
    if (last == 0) return std::nullopt;
    const auto age = now > last ? now - last : 0;
    if (age > kThrottleInputWindowMs) return std::nullopt;
    return age;
}

// True for the one caller that may write the throttle line now.
bool claim_throttle_log(std::uint64_t now) {
    auto last = last_throttle_log_ms.load(std::memory_order_relaxed);
    const auto since = now > last ? now - last : 0;
    return since >= kThrottleLogEveryMs && last_throttle_log_ms.compare_exchange_strong(last, now);
}

// qos_throttle for a message already handed to a queue: its class and names were kept aside.
asio::awaitable<void> throttle(const SocketAddr& addr, TrafficClass cls, std::string_view kind,
                               std::string_view summary, const OutboundEnv& env) {
    const auto now = env.clock.epoch_ms();
    const auto age = throttle_input_age(cls, now);
    if (!age) co_return;
    if (claim_throttle_log(now)) {
        logging::info(kLogTarget,
                      "[net:qos] throttling low-priority data for realtime input addr={} input_age={}ms delay={}ms "
                      "msg={} {}",
                      addr.to_string(), *age, kThrottleDelay.count(), kind, summary);
    }
    co_await env.clock.sleep_for(kThrottleDelay);
}

}  // namespace

SendResult<OutboundMessage> try_queue_message(OutboundSender& sender, OutboundMessage message) {
    return sender.try_send(std::move(message));
}

asio::awaitable<void> send_to_peer_queue(SocketAddr addr, std::shared_ptr<NetContext> ctx, OutboundMessage message,
                                         OutboundEnv env) {
    if (!message.realtime_input) {
        co_await send_to_peer(addr, std::move(ctx), std::move(message), env);
        co_return;
    }
    const Clock& clock = env.clock;
    last_realtime_input_ms.store(clock.epoch_ms(), std::memory_order_relaxed);
    auto sender = clone_primary_sender(*ctx->peers, addr);
    const auto trace_start = std::chrono::steady_clock::now();
    if (!sender) {
        protocol::write_trace_record(env.trace, protocol::kStageEnqueueMissingPeer, addr, std::nullopt,
                                     message.message, trace_start, "primary_sender=none");
        co_return;
    }
    const std::size_t cap_before = sender->free_capacity();
    // The trace record describes the message after it has gone into the queue.
    std::optional<protocol::WireMessage> traced;
    if (env.trace.any()) traced = message.message;

    if (is_plain_move(message)) {
        if (!try_queue_message(*sender, std::move(message)).queued()) {
            logging::info(kLogTarget, "Dropping stale realtime mouse move for {} because its queue is full",
                          addr.to_string());
        }
    } else {
        auto r = co_await queue_before(*sender, std::move(message), clock.now() + kQueueSpaceWait, clock);
        if (!r.queued()) {
            logging::warn(kLogTarget, "Dropping realtime input message for {} after waiting for queue space: {}",
                          addr.to_string(), debug_form(*r.value, env));
        }
    }
    if (traced) {
        protocol::write_trace_record(env.trace, "enqueue", addr, std::nullopt, *traced, trace_start,
                                     fmt::format("cap_before={} cap_after={}", cap_before, sender->free_capacity()));
    }
}

asio::awaitable<void> send_with_qos(SocketAddr addr, OutboundSender sender, OutboundMessage message,
                                    OutboundEnv env) {
    if (is_plain_move(message)) {
        if (!try_queue_message(sender, std::move(message)).queued()) {
            logging::debug(kLogTarget, "Dropping stale realtime mouse move for {} because its queue is full",
                           addr.to_string());
        }
        co_return;
    }
    if (message.traffic_class == TrafficClass::LowPriorityData) {
        if (co_await bulk_wait_headroom(addr, std::move(sender), std::move(message), env)) {
            logging::warn(kLogTarget, "Dropping low-priority transfer message for {} because the peer queue closed",
                          addr.to_string());
        }
        co_return;
    }
    const Clock& clock = env.clock;
    auto r = co_await queue_before(sender, std::move(message), clock.now() + kQueueSpaceWait, clock);
    if (!r.queued()) {
        logging::warn(kLogTarget, "Dropping outbound message for {} after waiting for queue space: {}",
                      addr.to_string(), debug_form(*r.value, env));
    }
}

asio::awaitable<std::optional<OutboundMessage>> bulk_wait_headroom(SocketAddr addr, OutboundSender sender,
                                                                   OutboundMessage message, OutboundEnv env) {
    const Clock& clock = env.clock;
    // Kept aside: the lines after queueing name a message that the queue holds by then.
    const TrafficClass cls = message.traffic_class;
    const std::string_view kind = protocol::message_kind_name(message.message);
    const std::string summary = protocol::transfer_summary(message.message);
    std::chrono::milliseconds waited{0};
    auto next_report = kHeadroomFirstReport;
    for (;;) {
        // A closed queue ends the wait at once: the attempt below then hands the message back.
        while (!sender.is_closed() && sender.free_capacity() < kBulkHeadroomSlots) {
            co_await clock.sleep_for(kHeadroomPollStep);
            waited += kHeadroomPollStep;
            if (waited >= next_report) {
                logging::info(kLogTarget, "[net:bulk] waiting outbound headroom addr={} waited_ms={} capacity={} msg={} {}",
                              addr.to_string(), waited.count(), sender.free_capacity(), kind, summary);
                next_report += kHeadroomReportEvery;
            }
        }
        auto r = try_queue_message(sender, std::move(message));
        if (r.queued()) {
            if (waited.count() != 0) {
                logging::info(kLogTarget, "[net:bulk] queued after wait addr={} waited_ms={} capacity={} msg={} {}",
                              addr.to_string(), waited.count(), sender.free_capacity(), kind, summary);
            }
            co_await throttle(addr, cls, kind, summary, env);
            co_return std::nullopt;
        }
        if (r.status == SendStatus::Closed) co_return std::move(r.value);
        // Another sender took the slot.
        message = std::move(*r.value);
        co_await clock.sleep_for(kHeadroomPollStep);
        waited += kHeadroomPollStep;
    }
}

asio::awaitable<void> qos_throttle(SocketAddr addr, const OutboundMessage& message, OutboundEnv env) {
    if (message.traffic_class != TrafficClass::LowPriorityData) co_return;
    co_await throttle(addr, message.traffic_class, protocol::message_kind_name(message.message),
                      protocol::transfer_summary(message.message), env);
}

}  // namespace korvane::net
