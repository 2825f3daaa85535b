#include "net/session.hpp"

#include <limits>
#include <utility>
#include <variant>

#include "logging.hpp"
#include "net/bulk.hpp"
#include "net/bulk_handoff.hpp"
#include "net/incoming.hpp"
#include "net/io_error.hpp"
#include "net/log_target.hpp"
#include "net/peer_writer.hpp"
#include "net/relay.hpp"
#include "net/timed.hpp"
#include "protocol/trace_record.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"
#include "util/task_end.hpp"
#include "util/time.hpp"

namespace korvane::net {
namespace {

constexpr std::string_view kSuppressedText = "duplicate peer connection suppressed";

std::atomic<std::uint64_t> g_connection_ids{1};
std::atomic<std::uint64_t> g_bulk_channels{1};

using protocol::WireMessage;
using Clock = std::chrono::steady_clock;

std::unexpected<Error> io_fail(IoKind kind, std::string text) { return std::unexpected(io_error(kind, std::move(text))); }

std::int64_t millis(std::chrono::milliseconds d) { return static_cast<std::int64_t>(d.count()); }

// Reads the next frame that opens under `key` and decodes as a message; the message is decoded once,
// inside the frame check, so that a frame that opens but is no message is skipped like a damaged one.
asio::awaitable<Status> read_message(FrameReader& reader, const Key& key, std::optional<WireMessage>& out) {
    out.reset();
    const MessageCheck check = [&out](ByteView plain) {
        out = protocol::message_decode(plain);
        return out.has_value();
    };
    auto r = co_await frame_read(reader, key, check);
    if (!r) co_return std::unexpected(std::move(r.error()));
    co_return Status{};
}

asio::awaitable<Status> write_message(FrameWriter& writer, const Key& key, const WireMessage& message) {
    const auto bytes = protocol::message_encode(message);
    co_return co_await frame_write(writer, key, bytes);
}


// The NetEvent of a delivered message, for the kinds that have one.
void post_delivery_event(NetContext& ctx, const WireMessage& m, const SocketAddr& addr, const std::string& device_id,
                         const std::string& peer_device_id) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, protocol::ScreenInfo>) {
                ctx.post(PeerScreenInfo{addr, device_id, v.w, v.h, v.x, v.y, v.scale_milli});
            } else if constexpr (std::is_same_v<T, protocol::ScreenLayout>) {
                logging::warn(kLogTarget,
                              "[net:layout] recv from={} peer_device={} origin_device={} source={} version={} "
                              "screens={} deleted={} recent={}",
                              addr.to_string(), protocol::log_safe(peer_device_id), protocol::log_safe(device_id),
                              v.layout_source_id, v.layout_version, v.screens.size(), v.deleted.size(),
                              v.recent.size());
                ctx.post(PeerScreenLayout{addr, device_id, v.layout_version, v.layout_source_id, v.screens, v.deleted,
                                          v.recent});
            } else if constexpr (std::is_same_v<T, protocol::ScreenShareState>) {
                ctx.post(PeerScreenShareState{addr, device_id, v.online, v.enabled, v.enabled_version,
                                              v.enabled_source_id});
            } else if constexpr (std::is_same_v<T, protocol::InputDevices>) {
                ctx.post(PeerInputDevices{addr, device_id, v.devices});
            } else if constexpr (std::is_same_v<T, protocol::InputDevicesRequest>) {
                ctx.post(PeerInputDevicesRequest{addr, device_id});
            } else if constexpr (std::is_same_v<T, protocol::InputDeviceSharing>) {
                ctx.post(PeerInputDeviceSharing{addr, device_id, v.owner_device_id, v.input_device_id, v.shared,
                                                v.sharing_version, v.sharing_source_id});
            } else if constexpr (std::is_same_v<T, protocol::ScreenshotRequest>) {
                ctx.post(PeerScreenshotRequest{addr, device_id, v.request_id});
            }
        },
        m);
}

// One session. Shared with its watchdog; everything runs on the session's strand, so the members
// need no lock. The clipboard-activity deadline is also written by the writer.
class Session : public std::enable_shared_from_this<Session> {
public:
    // `strand` is the session's own: the watchdog and the writer run on it too.
    Session(SessionInputs in, const asio::any_io_executor& strand)
        : in_(std::move(in)), ctx_(*in_.context), t_(ctx_.timeouts), strand_(strand), idle_timer_(strand) {}

    asio::awaitable<Status> run();
    // Past authentication: failures from here on are the peer's, not a stranger's.
    bool authenticated() const { return authenticated_; }

private:
    enum class Handled { Continue, IncomingClosed };
    enum class Stop { None, Requested, Idle };
    struct Authenticated {};
    struct HandedOver {};
    using AuthOutcome = Result<std::variant<Authenticated, HandedOver>>;

    asio::awaitable<AuthOutcome> server_auth();
    asio::awaitable<AuthOutcome> client_auth();
    asio::awaitable<AuthOutcome> accept_bulk(const protocol::BulkAuth& auth);
    asio::awaitable<Status> after_registration();
    asio::awaitable<Status> read_loop();
    asio::awaitable<void> watchdog();
    asio::awaitable<Handled> handle(WireMessage message, Clock::time_point start);
    asio::awaitable<Handled> deliver(WireMessage message, const SocketAddr& addr, const std::string& device_id);
    void mark_large_offer(const protocol::ClipFilesOffer& offer);
    bool clipboard_active() const { return clipboard_activity_active(*clipboard_deadline_); }
    void teardown();

    std::string_view role_text() const { return session_role_text(in_.role); }

    SessionInputs in_;
    NetContext& ctx_;
    NetTaskToken running_{ctx_.running_tasks};
    const SessionTimeouts t_;
    asio::any_io_executor strand_;
    std::optional<FrameReader> reader_;
    std::optional<FrameWriter> writer_;
    std::optional<WireMessage> decoded_;

    // Known after authentication.
    std::string peer_device_id_;
    std::string peer_machine_name_;
    std::uint32_t peer_count_ = 0;
    std::uint16_t peer_listen_port_ = 0;
    SocketAddr key_;
    std::uint64_t connection_id_ = 0;
    // Dialling side: the first frame under the group key, which proved the server's knowledge of it.
    std::optional<WireMessage> first_message_;

    std::optional<OutboundReceiver> queue_rx_;
    std::shared_ptr<ClipboardActivityDeadline> clipboard_deadline_ = std::make_shared<ClipboardActivityDeadline>(0);
    PeerWriterTask writer_task_;

    // The read loop's current wait, watched by the watchdog.
    asio::steady_timer idle_timer_;
    bool reading_ = false;
    bool finished_ = false;
    bool authenticated_ = false;
    Clock::time_point pass_start_{};
    std::chrono::milliseconds pass_limit_{};
    Stop stop_ = Stop::None;
};

asio::awaitable<Status> Session::run() {
    const auto addr_text = in_.peer_addr.to_string();
    auto hello = co_await within(t_.hello, frame_hello(in_.stream));
    if (!hello) {
        if (auto left_out = ctx_.handshake_log->admit(in_.peer_addr, "hello timeout")) {
            logging::warn(kLogTarget, "[net:handshake] frame hello timeout role={} addr={} timeout_ms={}{}",
                          role_text(), addr_text, millis(t_.hello), suppressed_suffix(*left_out));
        }
        co_return io_fail(IoKind::TimedOut, "frame hello timeout");
    }
    if (!*hello) {
        if (auto left_out = ctx_.handshake_log->admit(in_.peer_addr, "hello failed")) {
            logging::warn(kLogTarget, "[net:handshake] frame hello failed role={} addr={} error={}{}", role_text(),
                          addr_text, hello->error().text, suppressed_suffix(*left_out));
        }
        co_return std::unexpected(std::move(hello->error()));
    }
    reader_.emplace(std::move((*hello)->reader));
    writer_.emplace(std::move((*hello)->writer));

    // Not a conditional expression: g++ 12 destroys results of co_await inside one twice.
    AuthOutcome auth;
    if (in_.role == SessionRole::Server) {
        auth = co_await server_auth();
    } else {
        auth = co_await client_auth();
    }
    if (!auth) co_return std::unexpected(std::move(auth.error()));
    if (std::holds_alternative<HandedOver>(*auth)) co_return Status{};
    in_.pending_auth.reset();
    authenticated_ = true;

    // Registration.
    key_ = peer_key_address(in_.peer_addr, peer_listen_port_);
    connection_id_ = next_connection_id();
    auto [queue_tx, queue_rx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
    PeerEntry entry;
    entry.group_id = in_.group_id;
    entry.device_id = peer_device_id_;
    entry.sender = std::move(queue_tx);
    entry.group_key = in_.group_key;
    entry.password_hash = in_.password_hash;
    entry.connection_id = connection_id_;
    entry.outbound = in_.role == SessionRole::Client;
    if (auto st = register_peer_entry(*ctx_.peers, ctx_.device_id, key_, std::move(entry), in_.share_watch); !st) {
        co_return st;
    }
    queue_rx_.emplace(std::move(queue_rx));

    // Announcement.
    const bool authoritative =
        in_.local_peer_count > peer_count_ || (in_.local_peer_count == peer_count_ && in_.role == SessionRole::Server);
    ctx_.post(PeerAuthenticated{key_, peer_device_id_, peer_machine_name_, in_.group_id, authoritative});
    logging::info(kLogTarget,
                  "Peer {} ({}, {}) authenticated via {} local_peers={} peer_peers={} local_layout_authoritative={}",
                  key_.to_string(), protocol::log_safe(peer_device_id_), protocol::log_safe(peer_machine_name_), addr_text,
                  in_.local_peer_count, peer_count_, authoritative ? "true" : "false");

    Status result;
    try {
        result = co_await after_registration();
    } catch (...) {
        teardown();
        throw;
    }
    teardown();
    co_return result;
}

asio::awaitable<Session::AuthOutcome> Session::server_auth() {
    const Key& label = protocol_label_hash();
    auto got = co_await within(t_.auth, read_message(*reader_, label, decoded_));
    if (!got) co_return io_fail(IoKind::TimedOut, "auth timeout");
    if (!*got) co_return std::unexpected(std::move(got->error()));
    WireMessage first = std::move(*decoded_);

    if (auto* bulk = std::get_if<protocol::BulkAuth>(&first)) co_return co_await accept_bulk(*bulk);
    auto* auth = std::get_if<protocol::Auth>(&first);
    if (!auth) co_return io_fail(IoKind::InvalidData, "expected auth");

    if (auth->group_id != in_.group_id || !crypto::constant_time_equal(auth->password_hash, in_.password_hash)) {
        // The reply names nothing of this share: the peer has not shown that it belongs to it.
        const WireMessage fail_msg = protocol::AuthFail{ctx_.device_id, {}, {}};
        (void)co_await within(t_.auth, write_message(*writer_, label, fail_msg));
        logging::debug(kLogTarget, "Rejected peer {} because group ID or password did not match",
                       in_.peer_addr.to_string());
        co_return io_fail(IoKind::PermissionDenied, "auth failed");
    }
    if (auth->device_id == ctx_.device_id) co_return io_fail(IoKind::ConnectionAborted, "refusing self connection");
    peer_device_id_ = std::move(auth->device_id);
    peer_machine_name_ = std::move(auth->machine_name);
    peer_count_ = auth->peer_count;
    peer_listen_port_ = auth->listen_port;

    const WireMessage ok = protocol::AuthOk{ctx_.device_id, ctx_.machine_name, in_.group_id, in_.local_peer_count,
                                            in_.listen_port};
    auto sent = co_await within(t_.auth, write_message(*writer_, label, ok));
    if (!sent) co_return io_fail(IoKind::TimedOut, "auth ack timeout");
    if (!*sent) co_return std::unexpected(std::move(sent->error()));
    co_return Authenticated{};
}

asio::awaitable<Session::AuthOutcome> Session::accept_bulk(const protocol::BulkAuth& auth) {
    if (auth.group_id != in_.group_id || !crypto::constant_time_equal(auth.password_hash, in_.password_hash)) {
        co_return io_fail(IoKind::PermissionDenied, "bulk auth failed");
    }
    if (auth.device_id == ctx_.device_id) co_return io_fail(IoKind::ConnectionAborted, "refusing self bulk connection");

    auto [bulk_tx, bulk_rx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
    std::optional<SocketAddr> primary;
    {
        std::lock_guard lock(ctx_.peers->mu);
        PeerIterator it = ctx_.peers->entries.begin();
        primary = peer_table_next_for_device(*ctx_.peers, it, auth.device_id);
        if (primary) ctx_.peers->entries.at(*primary).bulk_sender = std::move(bulk_tx);
    }
    if (!primary) co_return io_fail(IoKind::NotConnected, "primary peer missing for accepted bulk channel");

    const WireMessage ok = protocol::BulkAuthOk{ctx_.device_id, in_.group_id};
    auto sent = co_await within(t_.auth, write_message(*writer_, protocol_label_hash(), ok));
    if (!sent) co_return io_fail(IoKind::TimedOut, "bulk auth ack timeout");
    if (!*sent) co_return std::unexpected(std::move(sent->error()));

    const auto channel = next_bulk_channel_number();
    logging::info(kLogTarget, "[net:bulk] channel={} accepted clipboard channel from {} for primary {}", channel,
                  in_.peer_addr.to_string(), primary->to_string());
    in_.pending_auth.reset();
    start_accepted_bulk_channel(AcceptedBulkChannel{channel, *primary, in_.peer_addr,
                                                    FramePair{std::move(*reader_), std::move(*writer_)},
                                                    std::move(bulk_rx), in_.group_key, in_.context, in_.shutdown});
    co_return HandedOver{};
}

asio::awaitable<Session::AuthOutcome> Session::client_auth() {
    const Key& label = protocol_label_hash();
    const WireMessage hello_auth = protocol::Auth{in_.group_id,   in_.password_hash,    ctx_.device_id,
                                                  ctx_.machine_name, in_.local_peer_count, in_.listen_port};
    auto sent = co_await within(t_.auth, write_message(*writer_, label, hello_auth));
    if (!sent) co_return io_fail(IoKind::TimedOut, "auth send timeout");
    if (!*sent) co_return std::unexpected(std::move(sent->error()));

    auto got = co_await within(t_.auth, read_message(*reader_, label, decoded_));
    if (!got) co_return io_fail(IoKind::TimedOut, "auth response timeout");
    if (!*got) co_return std::unexpected(std::move(got->error()));
    WireMessage reply = std::move(*decoded_);

    if (auto* fail_msg = std::get_if<protocol::AuthFail>(&reply)) {
        ctx_.post(PeerAuthRejected{fail_msg->device_id, fail_msg->machine_name, fail_msg->group_id, in_.peer_addr});
        logging::debug(kLogTarget, "Peer {} rejected this connection because auth did not match",
                       in_.peer_addr.to_string());
        co_return io_fail(IoKind::PermissionDenied, "server rejected auth");
    }
    auto* ok = std::get_if<protocol::AuthOk>(&reply);
    if (!ok) co_return io_fail(IoKind::PermissionDenied, "server rejected auth");
    if (ok->device_id == ctx_.device_id) co_return io_fail(IoKind::ConnectionAborted, "refusing self connection");
    if (ok->group_id != in_.group_id) co_return io_fail(IoKind::PermissionDenied, "server accepted a different group");

    // `AuthOk` travels under the public label key, so anyone can forge it. The server counts as
    // authenticated once a frame under the group key has opened: its initial screen information.
    auto confirmed = co_await within(t_.auth_confirmation, read_message(*reader_, in_.group_key, decoded_));
    if (!confirmed) co_return io_fail(IoKind::TimedOut, "auth confirmation timeout");
    if (!*confirmed) co_return std::unexpected(std::move(confirmed->error()));
    first_message_ = std::move(decoded_);

    peer_device_id_ = std::move(ok->device_id);
    peer_machine_name_ = std::move(ok->machine_name);
    peer_count_ = ok->peer_count;
    peer_listen_port_ = ok->listen_port;
    co_return Authenticated{};
}

asio::awaitable<Status> Session::after_registration() {
    const WireMessage info = protocol::ScreenInfo{0, 0, 0, 0, kScreenInfoScaleMilli};
    auto sent = co_await within(t_.initial_screen_info, write_message(*writer_, in_.group_key, info));
    if (!sent) co_return io_fail(IoKind::TimedOut, "initial screen info timeout");
    if (!*sent) co_return std::unexpected(std::move(sent->error()));

    // From here on the writer is the only code that writes the connection's frames.
    writer_task_ = start_peer_writer(strand_, std::move(*writer_), key_, in_.shutdown, std::move(*queue_rx_),
                                     clipboard_deadline_, in_.group_key, OutboundEnv{}, ctx_.task_token());
    writer_.reset();
    queue_rx_.reset();

    asio::co_spawn(strand_, [self = shared_from_this()] { return self->watchdog(); }, asio::detached);
    co_return co_await read_loop();
}

// Watches the read loop's wait. The limit counts only while the loop waits for a frame, never while it
// waits for room in the core's incoming channel. On shutdown, a share change or an idle peer it
// closes the socket, which ends the pending read.
asio::awaitable<void> Session::watchdog() {
    using namespace asio::experimental::awaitable_operators;
    for (;;) {
        if (finished_) co_return;
        // While the loop is not waiting for a frame, look again after one idle limit.
        idle_timer_.expires_at(reading_ ? pass_start_ + pass_limit_ : Clock::now() + t_.idle);
        auto woke = co_await (idle_timer_.async_wait(asio::as_tuple(asio::use_awaitable)) || in_.shutdown.changed() ||
                              in_.share_watch.changed());
        if (finished_) co_return;
        if (woke.index() == 0) {
            if (!reading_ || Clock::now() < pass_start_ + pass_limit_) continue;
            if (clipboard_active()) {
                logging::debug(kLogTarget,
                               "Peer {} read timed out after {}ms while clipboard data is active; extending idle wait",
                               key_.to_string(), millis(pass_limit_));
                pass_start_ = Clock::now();
                pass_limit_ = t_.clipboard_idle;
                continue;
            }
            logging::debug(kLogTarget, "Connection to {} became idle after {} seconds", key_.to_string(),
                           std::chrono::duration_cast<std::chrono::seconds>(t_.idle).count());
            stop_ = Stop::Idle;
        } else {
            stop_ = Stop::Requested;
        }
        asio::error_code ignored;
        in_.stream->close(ignored);
        co_return;
    }
}

asio::awaitable<Status> Session::read_loop() {
    if (first_message_) {
        auto m = std::move(*first_message_);
        first_message_.reset();
        if (co_await handle(std::move(m), Clock::now()) == Handled::IncomingClosed) co_return Status{};
    }
    for (;;) {
        if (stop_ == Stop::Requested) co_return Status{};
        pass_start_ = Clock::now();
        pass_limit_ = clipboard_active() ? t_.clipboard_idle : t_.idle;
        reading_ = true;
        // Moves the watchdog's timer to this pass's limit when it was waiting on a shorter one.
        if (idle_timer_.expiry() > pass_start_ + pass_limit_) idle_timer_.cancel();
        auto got = co_await read_message(*reader_, in_.group_key, decoded_);
        reading_ = false;
        if (!got) {
            if (stop_ == Stop::Requested) co_return Status{};
            if (stop_ == Stop::Idle) co_return io_fail(IoKind::TimedOut, "peer idle timeout");
            co_return std::unexpected(std::move(got.error()));
        }
        if (co_await handle(std::move(*decoded_), pass_start_) == Handled::IncomingClosed) co_return Status{};
    }
}

asio::awaitable<Session::Handled> Session::handle(WireMessage message, Clock::time_point start) {
    mark_clipboard_activity(*clipboard_deadline_, message);
    // The reader's last frame is this message's: nothing is read between a read and its handling.
    protocol::write_trace_record("recv", key_, reader_->last_counter(), message, start, {}, reader_->last_frame());

    if (protocol::holds<protocol::Heartbeat>(message)) co_return Handled::Continue;
    if (auto* offer = std::get_if<protocol::ClipFilesOffer>(&message)) mark_large_offer(*offer);
    if (auto* routed = std::get_if<protocol::Routed>(&message)) {
        auto local = co_await apply_relay_rules(in_.context, key_, std::move(*routed));
        if (!local) co_return Handled::Continue;
        co_return co_await deliver(std::move(local->message), local->addr, local->device_id);
    }
    co_return co_await deliver(std::move(message), key_, peer_device_id_);
}

asio::awaitable<Session::Handled> Session::deliver(WireMessage message, const SocketAddr& addr,
                                                   const std::string& device_id) {
    post_delivery_event(ctx_, message, addr, device_id, peer_device_id_);
    const auto frame = reader_->last_counter();
    const auto start = Clock::now();
    std::optional<WireMessage> traced;
    if (protocol::trace_switches().any()) traced = message;
    // Named first: g++ 12 mis-copies a braced temporary passed by value to a coroutine.
    IncomingMessage incoming{device_id, std::move(message), frame, addr};
    auto sent = co_await channel_send_incoming(ctx_.incoming, std::move(incoming));
    if (!sent) co_return Handled::IncomingClosed;
    if (traced) protocol::write_trace_record("deliver", addr, frame, *traced, start, "incoming_queue=app");
    co_return Handled::Continue;
}

void Session::mark_large_offer(const protocol::ClipFilesOffer& offer) {
    const auto total = clip_files_total(offer);
    if (total <= kBulkTransferThreshold) return;
    bool marked = false;
    {
        std::lock_guard lock(ctx_.peers->mu);
        auto it = ctx_.peers->entries.find(key_);
        if (it != ctx_.peers->entries.end()) {
            it->second.batch_ids.insert(offer.batch_id);
            for (const auto& f : offer.files) it->second.file_ids.insert(f.id);
            marked = true;
        }
    }
    if (marked) {
        logging::info(kLogTarget, "[net:qos] incoming batch={} marked as low-priority clipboard transfer total_size={} files={}",
                      offer.batch_id, total, offer.files.size());
    }
}

void Session::teardown() {
    finished_ = true;
    idle_timer_.cancel();
    writer_task_.abort();
    queue_rx_.reset();
    if (remove_own_peer_entry(*ctx_.peers, key_, peer_device_id_, connection_id_)) {
        ctx_.post(PeerDisconnected{peer_device_id_, key_});
        logging::info(kLogTarget, "Peer {} disconnected", key_.to_string());
    } else {
        logging::debug(kLogTarget, "Ignoring stale disconnect for {} connection_id={}", key_.to_string(),
                       connection_id_);
    }
    asio::error_code ignored;
    in_.stream->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    in_.stream->close(ignored);
}

}  // namespace

std::string_view session_role_text(SessionRole role) { return role == SessionRole::Client ? "client" : "server"; }

std::optional<PendingAuthSlot> PendingAuthSlot::try_acquire(const std::shared_ptr<NetContext>& context,
                                                            const SocketAddr& from) {
    if (!context->unauthenticated.try_acquire(from, context->max_unauthenticated,
                                              context->max_unauthenticated_per_address)) {
        return std::nullopt;
    }
    return PendingAuthSlot(context, from);
}

void PendingAuthSlot::release() {
    if (!context_) return;
    context_->unauthenticated.release(from_);
    context_.reset();
}

SessionInputs make_session_inputs(const std::shared_ptr<NetContext>& context, std::shared_ptr<FrameStream> stream,
                                  const SocketAddr& peer_addr, SessionRole role, std::string group_id,
                                  const Key& group_key, const Key& password_hash, CancelReceiver share_watch) {
    SessionInputs in;
    in.stream = std::move(stream);
    in.peer_addr = peer_addr;
    in.role = role;
    in.group_id = std::move(group_id);
    in.group_key = group_key;
    in.password_hash = password_hash;
    in.local_peer_count = peer_table_count(*context->peers);
    in.listen_port = context->bound_listen_port.load();
    in.context = context;
    in.shutdown = context->shutdown.subscribe();
    in.share_watch = std::move(share_watch);
    return in;
}

asio::awaitable<Status> peer_session(SessionInputs in) {
    auto session = std::make_shared<Session>(std::move(in), co_await asio::this_coro::executor);
    co_return co_await session->run();
}

asio::awaitable<void> peer_session_task(SessionInputs in) {
    const auto addr = in.peer_addr;
    const auto handshake_log = in.context->handshake_log;
    auto session = std::make_shared<Session>(std::move(in), co_await asio::this_coro::executor);
    auto result = co_await session->run();
    if (!result) log_session_error(addr, result.error(), session->authenticated() ? nullptr : handshake_log.get());
}

void spawn_peer_session(SessionInputs in) {
    auto strand = asio::make_strand(in.context->executor);
    const auto addr = in.peer_addr;
    asio::co_spawn(strand, peer_session_task(std::move(in)),
                   on_task_failure([addr](std::string why) { log_session_error(addr, Error(std::move(why))); }));
}

void log_session_error(const SocketAddr& addr, const Error& error, HandshakeLogThrottle* handshake_log) {
    if (io_kind(error) == IoKind::ConnectionAborted && error.text.find(kSuppressedText) != std::string::npos) {
        logging::debug(kLogTarget, "Peer {} duplicate connection suppressed: {}", addr.to_string(), error.text);
        return;
    }
    std::string suffix;
    if (handshake_log) {
        auto left_out = handshake_log->admit(addr, error.text);
        if (!left_out) return;
        suffix = suppressed_suffix(*left_out);
    }
    logging::warn(kLogTarget, "Peer {} error: {}{}", addr.to_string(), error.text, suffix);
}

SocketAddr peer_key_address(const SocketAddr& socket_addr, std::uint16_t listen_port) {
    if (listen_port == 0) return socket_addr;
    SocketAddr key = socket_addr;
    key.port = listen_port;
    key.flowinfo = 0;
    key.scope_id = 0;
    return key;
}

bool device_id_less(std::string_view a, std::string_view b) { return a < b; }

bool connection_preferred(std::string_view own_device_id, std::string_view peer_device_id, bool outbound) {
    return device_id_less(own_device_id, peer_device_id) ? outbound : !outbound;
}

Status register_peer_entry(PeerTable& table, std::string_view own_device_id, const SocketAddr& key, PeerEntry entry,
                           const CancelReceiver& share_watch) {
    const bool new_preferred = connection_preferred(own_device_id, entry.device_id, entry.outbound);
    std::lock_guard lock(table.mu);
    // Checked under the table lock: a share change replaces the identity before it clears the table,
    // so an entry inserted here after the change would outlive the clearing.
    if (share_watch.raised()) return io_fail(IoKind::ConnectionAborted, "share name or password changed");
    std::vector<SocketAddr> same_device;
    PeerIterator it = table.entries.begin();
    while (auto k = peer_table_next_for_device(table, it, entry.device_id)) same_device.push_back(*k);
    for (const auto& k : same_device) {
        if (!connection_preferred(own_device_id, entry.device_id, table.entries.at(k).outbound)) continue;
        if (!new_preferred) {
            return io_fail(IoKind::ConnectionAborted, "duplicate peer connection suppressed by direction policy");
        }
        break;
    }
    for (const auto& k : same_device) table.entries.erase(k);
    table.entries.insert_or_assign(key, std::move(entry));
    return {};
}

bool remove_own_peer_entry(PeerTable& table, const SocketAddr& key, std::string_view device_id,
                           std::uint64_t connection_id) {
    std::lock_guard lock(table.mu);
    auto it = table.entries.find(key);
    if (it == table.entries.end() || it->second.device_id != device_id || it->second.connection_id != connection_id) {
        return false;
    }
    table.entries.erase(it);
    return true;
}

bool peer_table_contains(const PeerTable& table, const SocketAddr& key) {
    std::lock_guard lock(table.mu);
    return table.entries.contains(key);
}

std::uint32_t peer_table_count(const PeerTable& table) {
    std::lock_guard lock(table.mu);
    const auto n = table.entries.size();
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
}

std::vector<PeerDisconnected> clear_peer_table(PeerTable& table) {
    std::unordered_map<SocketAddr, PeerEntry> dropped;
    {
        std::lock_guard lock(table.mu);
        dropped.swap(table.entries);
    }
    std::vector<PeerDisconnected> gone;
    gone.reserve(dropped.size());
    for (const auto& [key, entry] : dropped) gone.push_back({entry.device_id, key});
    return gone;
}

bool peer_connected_blocking(const NetContext& context, std::string_view device_id) {
    std::lock_guard lock(context.peers->mu);
    PeerIterator it = context.peers->entries.begin();
    return peer_table_next_for_device(*context.peers, it, device_id).has_value();
}

bool peer_addr_connected_blocking(const NetContext& context, const SocketAddr& key) {
    return peer_table_contains(*context.peers, key);
}

std::uint64_t next_connection_id() { return g_connection_ids.fetch_add(1); }
std::uint64_t next_bulk_channel_number() { return g_bulk_channels.fetch_add(1); }

}  // namespace korvane::net
