#include "net/bulk_channel.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <variant>

#include "logging.hpp"
#include "net/endpoint.hpp"
#include "net/incoming.hpp"
#include "net/log_target.hpp"
#include "net/session.hpp"
#include "net/timed.hpp"
#include "protocol/trace_record.hpp"
#include "protocol/wire_texts.hpp"
#include "util/task_end.hpp"

// GCC 12 takes the frame allocation of Asio's coroutines (aligned_alloc inside the frame's own operator
// new) and the matching class operator delete for a mismatched pair, depending on what it inlines; the
// warning is a known false positive of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace korvane::net {

namespace {

using namespace asio::experimental::awaitable_operators;

// Why a channel ended, and the message whose write failed (it then goes back to the primary queue).
struct ChannelEnd {
    std::string reason;
    std::optional<OutboundMessage> failed;
};

asio::awaitable<Status> tcp_connect(FrameStream& stream, SocketAddr addr) {
    auto [ec] = co_await stream.async_connect(to_tcp_endpoint(addr), asio::as_tuple(asio::use_awaitable));
    if (ec) co_return fail(Error(ec.message(), ec.value()));
    co_return Status{};
}

// The next intact frame as a message; the frame reader skips frames that are not one.
asio::awaitable<Result<protocol::WireMessage>> read_message(FrameReader& reader, const Key& key) {
    std::optional<protocol::WireMessage> decoded;
    const MessageCheck check = [&decoded](ByteView plain) {
        decoded = protocol::message_decode(plain);
        return decoded.has_value();
    };
    auto plain = co_await frame_read(reader, key, check);
    if (!plain) co_return std::unexpected(std::move(plain.error()));
    co_return std::move(*decoded);
}

asio::awaitable<Status> write_message(FrameWriter& writer, const Key& key, const protocol::WireMessage& m) {
    const auto bytes = protocol::message_encode(m);
    co_return co_await frame_write(writer, key, bytes);
}

struct DialledChannel {
    FramePair frames;
    crypto::Key group_key{};
    OutboundReceiver queue;
};

// The dialling side from the copy of the entry's credentials to the registered bulk queue.
asio::awaitable<Result<DialledChannel>> dial_bulk(const SocketAddr& addr, NetContext& ctx, Clock clock) {
    std::string group_id;
    crypto::Key group_key{};
    crypto::Key password_hash{};
    {
        std::lock_guard lock(ctx.peers->mu);
        auto it = ctx.peers->entries.find(addr);
        if (it == ctx.peers->entries.end()) co_return fail("primary peer missing before bulk connect");
        if (!it->second.outbound) co_return fail("bulk channel must follow the primary connection direction");
        group_id = it->second.group_id;
        group_key = it->second.group_key;
        password_hash = it->second.password_hash;
    }

    auto stream = std::make_shared<FrameStream>(co_await asio::this_coro::executor);
    auto connected = co_await within(clock, kBulkStepTimeout, tcp_connect(*stream, addr));
    if (!connected) co_return fail("bulk connect timed out");
    if (!*connected) co_return std::unexpected(connected->error());
    asio::error_code ec;
    stream->set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) co_return fail(Error(ec.message(), ec.value()));

    auto hello = co_await within(clock, kBulkStepTimeout, frame_hello(stream));
    if (!hello) co_return fail("bulk frame hello timeout");
    if (!*hello) co_return std::unexpected(hello->error());
    FramePair frames = std::move(**hello);

    protocol::BulkAuth auth;
    auth.group_id = group_id;
    auth.password_hash = password_hash;
    auth.device_id = ctx.device_id;
    const protocol::WireMessage auth_message{std::move(auth)};
    auto sent = co_await within(clock, kBulkStepTimeout, write_message(frames.writer, protocol_label_hash(), auth_message));
    if (!sent) co_return fail("bulk auth send timeout");
    if (!*sent) co_return std::unexpected(sent->error());

    auto reply = co_await within(clock, kBulkStepTimeout, read_message(frames.reader, protocol_label_hash()));
    if (!reply) co_return fail("bulk auth response timeout");
    if (!*reply) co_return std::unexpected(reply->error());
    const auto* ok = std::get_if<protocol::BulkAuthOk>(&**reply);
    if (!ok || ok->group_id != group_id) co_return fail("bulk auth rejected");

    auto [tx, rx] = make_channel<OutboundMessage>(kBulkQueueCapacity);
    {
        std::lock_guard lock(ctx.peers->mu);
        auto it = ctx.peers->entries.find(addr);
        if (it == ctx.peers->entries.end()) co_return fail("primary peer disconnected before bulk channel started");
        // The last channel to register wins; an earlier one loses its only sender and ends.
        it->second.bulk_sender = std::move(tx);
    }
    co_return DialledChannel{std::move(frames), group_key, std::move(rx)};
}

// Whether the entry's bulk sender belongs to this channel's queue: a newer channel may have replaced
// it, and this channel's end must not tear that one down.
bool owns_bulk_sender(const PeerEntry& entry, const OutboundReceiver& queue) {
    return entry.bulk_sender && entry.bulk_sender->same_channel(queue.make_sender());
}

class Channel {
public:
    explicit Channel(BulkChannelInputs in) : in_(std::move(in)), channel_text_(fmt::format("channel={}", in_.number)) {}

    asio::awaitable<void> run() {
        logging::info(kLogTarget, "[net:bulk] channel={} running for {}", in_.number, in_.primary_addr.to_string());
        auto ended = co_await (wait_shutdown() || write_loop() || read_loop());
        ChannelEnd end = std::visit([](auto& e) { return std::move(e); }, ended);
        if (end.failed) co_await requeue_to_primary(std::move(*end.failed));
        close(end.reason);
    }

private:
    asio::awaitable<ChannelEnd> wait_shutdown() {
        co_await in_.shutdown.changed();
        co_return ChannelEnd{"shutdown", std::nullopt};
    }

    asio::awaitable<ChannelEnd> write_loop() {
        for (;;) {
            auto next = co_await in_.queue.receive();
            if (!next) co_return ChannelEnd{"outbound_queue_closed", std::nullopt};
            OutboundMessage out = std::move(*next);
            co_await qos_throttle(in_.primary_addr, out, in_.env);
            const auto start = std::chrono::steady_clock::now();
            auto written = co_await within(in_.env.clock, kBulkChannelWriteTimeout,
                                           write_message(in_.frames.writer, in_.group_key, out.message));
            if (written && *written) {
                trace("bulk_write", in_.frames.writer.last_counter(), out.message, start,
                      [&] { return channel_text_; }, in_.frames.writer.last_frame());
                continue;
            }
            if (!written) {
                trace("bulk_write_timeout", std::nullopt, out.message, start, [&] {
                    return fmt::format("{} timeout_ms={}", channel_text_,
                                       std::chrono::milliseconds(kBulkChannelWriteTimeout).count());
                });
                auto reason = "write_timeout msg=" + describe_bulk_message(out.message);
                co_return ChannelEnd{std::move(reason), std::move(out)};
            }
            const std::string error = written->error().text;
            trace("bulk_write_error", std::nullopt, out.message, start,
                  [&] { return fmt::format("{} error={}", channel_text_, error); });
            auto reason = fmt::format("write_failed msg={} {}", describe_bulk_message(out.message), error);
            co_return ChannelEnd{std::move(reason), std::move(out)};
        }
    }

    asio::awaitable<ChannelEnd> read_loop() {
        for (;;) {
            auto message = co_await read_message(in_.frames.reader, in_.group_key);
            if (!message) co_return ChannelEnd{"read_failed " + message.error().text, std::nullopt};
            const auto start = std::chrono::steady_clock::now();
            const auto frame = in_.frames.reader.last_counter();
            trace("bulk_recv", frame, *message, start, [&] { return channel_text_; }, in_.frames.reader.last_frame());
            // Built before the co_await: GCC 12 mishandles aggregate temporaries inside one.
            IncomingMessage incoming{std::nullopt, std::move(*message), frame, in_.primary_addr};
            auto delivered = co_await channel_send_incoming(in_.incoming, std::move(incoming));
            if (!delivered) co_return ChannelEnd{"incoming_queue_closed", std::nullopt};
        }
    }

    asio::awaitable<void> requeue_to_primary(OutboundMessage failed) {
        // Closed first, so that a sender arriving now sees a closed queue (and tries a fresh channel)
        // instead of adding to a queue that nobody drains any more.
        in_.queue.close();
        std::optional<OutboundSender> primary;
        {
            std::lock_guard lock(in_.peers->mu);
            auto it = in_.peers->entries.find(in_.primary_addr);
            if (it != in_.peers->entries.end()) {
                if (owns_bulk_sender(it->second, in_.queue)) it->second.bulk_sender.reset();
                primary = it->second.sender;
            }
        }
        const auto addr = in_.primary_addr.to_string();
        if (!primary) {
            logging::warn(kLogTarget, "[net:bulk] channel={} cannot requeue failed bulk messages: primary peer missing addr={}",
                          in_.number, addr);
            co_return;
        }
        logging::warn(kLogTarget, "[net:bulk] channel={} requeueing failed message to primary addr={} msg={}",
                      in_.number, addr, describe_bulk_message(failed.message));
        std::size_t count = 1;
        co_await send_with_qos(in_.primary_addr, *primary, std::move(failed), in_.env);
        for (auto next = in_.queue.try_receive(); next.status == OutboundReceiver::TryStatus::Item;
             next = in_.queue.try_receive()) {
            ++count;
            co_await send_with_qos(in_.primary_addr, *primary, std::move(*next.value), in_.env);
        }
        logging::warn(kLogTarget, "[net:bulk] channel={} requeued {} queued bulk message(s) to primary addr={}",
                      in_.number, count, addr);
    }

    void close(const std::string& reason) {
        {
            std::lock_guard lock(in_.peers->mu);
            auto it = in_.peers->entries.find(in_.primary_addr);
            if (it != in_.peers->entries.end() && (!it->second.bulk_sender || owns_bulk_sender(it->second, in_.queue))) {
                it->second.bulk_sender.reset();
                it->second.file_ids.clear();
                it->second.image_ids.clear();
            }
        }
        logging::info(kLogTarget, "[net:bulk] channel={} closed for {} reason={}", in_.number,
                      in_.primary_addr.to_string(), reason);
        in_.queue.close();
        asio::error_code ignored;
        in_.frames.writer.stream()->shutdown(asio::socket_base::shutdown_send, ignored);
    }

    // Builds the extra text only when a record will be written.
    template <class Extra>
    void trace(std::string_view stage, std::optional<std::uint32_t> frame, const protocol::WireMessage& m,
               std::chrono::steady_clock::time_point start, Extra&& extra,
               const std::optional<protocol::FrameStats>& stats = std::nullopt) const {
        if (!in_.env.trace.any()) return;
        protocol::write_trace_record(in_.env.trace, stage, in_.primary_addr, frame, m, start, extra(), stats);
    }

    BulkChannelInputs in_;
    const std::string channel_text_;
};

}  // namespace

std::string describe_bulk_message(const protocol::WireMessage& m) {
    return fmt::format("{} {}", protocol::message_kind_name(m), protocol::transfer_summary(m));
}

asio::awaitable<std::optional<OutboundMessage>> enqueue_bulk(SocketAddr addr, OutboundSender bulk_sender,
                                                             OutboundMessage message, OutboundEnv env) {
    auto back = co_await bulk_wait_headroom(addr, std::move(bulk_sender), std::move(message), env);
    if (back) {
        logging::warn(kLogTarget, "Dropping bulk clipboard transfer message for {} because the bulk queue closed: msg={}",
                      addr.to_string(), describe_bulk_message(back->message));
    }
    co_return back;
}

asio::awaitable<void> connect_bulk_channel(SocketAddr addr, std::shared_ptr<NetContext> context, OutboundEnv env) {
    {
        std::lock_guard lock(context->peers->mu);
        auto it = context->peers->entries.find(addr);
        if (it == context->peers->entries.end() || !it->second.outbound || it->second.bulk_sender) co_return;
    }
    const auto number = next_bulk_channel_number();
    logging::info(kLogTarget, "[net:bulk] channel={} connecting clipboard channel to {}", number, addr.to_string());
    auto dialled = co_await dial_bulk(addr, *context, env.clock);
    if (!dialled) {
        logging::warn(kLogTarget, "[net:bulk] failed to connect bulk clipboard channel to {}: {}", addr.to_string(),
                      dialled.error().text);
        co_return;
    }
    const auto executor = co_await asio::this_coro::executor;
    BulkChannelInputs inputs{number, addr, std::move(dialled->frames), dialled->group_key,
                             std::move(dialled->queue), context->peers, context->incoming,
                             context->shutdown.subscribe(), env};
    start_bulk_channel(executor, std::move(inputs));
    logging::info(kLogTarget, "[net:bulk] connected bulk clipboard channel to {}", addr.to_string());
}

asio::awaitable<void> bulk_channel(BulkChannelInputs inputs) {
    Channel channel(std::move(inputs));
    co_await channel.run();
}

void start_bulk_channel(const asio::any_io_executor& executor, BulkChannelInputs inputs) {
    const auto number = inputs.number;
    asio::co_spawn(asio::make_strand(executor), bulk_channel(std::move(inputs)), on_task_failure([number](std::string why) {
                       logging::warn(kLogTarget, "[net:bulk] channel={} failed: {}", number, why);
                   }));
}

}  // namespace korvane::net
