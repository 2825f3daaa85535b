#pragma once
// The peer session: the task that owns one TCP connection to another core from the hello until the
// socket closes. Both directions run it; the dialling side in the client role, the accepting side in
// the server role. It authenticates the peer, registers the connection in the PeerTable under the
// direction policy, starts the connection's writer, reads frames until the peer goes idle, the
// connection fails, the share changes or the core shuts down, and at the end removes its own entry.
//
// Each session and its writer run on one strand of their own, so that closing the socket at teardown
// never races the writer's operations on it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/context.hpp"
#include "net/frame.hpp"
#include "util/error.hpp"

namespace korvane::net {

inline constexpr std::uint32_t kScreenInfoScaleMilli = 1000;

enum class SessionRole { Client, Server };
// "client" or "server".
std::string_view session_role_text(SessionRole role);

// One of the bounded number of accepted connections that may be unauthenticated at once, in all and
// from one source address; released when the connection has authenticated or ended.
class PendingAuthSlot {
public:
    // None when either limit is reached.
    static std::optional<PendingAuthSlot> try_acquire(const std::shared_ptr<NetContext>& context,
                                                      const SocketAddr& from);
    PendingAuthSlot(PendingAuthSlot&& o) noexcept : context_(std::move(o.context_)), from_(o.from_) {}
    PendingAuthSlot& operator=(PendingAuthSlot&&) = delete;
    ~PendingAuthSlot() { release(); }
    void release();

private:
    PendingAuthSlot(std::shared_ptr<NetContext> context, const SocketAddr& from)
        : context_(std::move(context)), from_(from) {}
    std::shared_ptr<NetContext> context_;
    SocketAddr from_;
};

struct SessionInputs {
    std::shared_ptr<FrameStream> stream;
    SocketAddr peer_addr;  // the socket's remote address
    SessionRole role = SessionRole::Client;
    std::string group_id;
    Key group_key{};
    Key password_hash{};
    // PeerTable entries when the connection was made, saturated.
    std::uint32_t local_peer_count = 0;
    // The own bound listening port, announced in `Auth` and `AuthOk`.
    std::uint16_t listen_port = 0;
    // Own device id and machine name, the PeerTable, events, incoming messages, routed_seen, time-outs.
    std::shared_ptr<NetContext> context;
    CancelReceiver shutdown;
    // Raised when the share identity that the session was made under is replaced.
    CancelReceiver share_watch;
    std::optional<PendingAuthSlot> pending_auth;
};

// Fills the inputs that come from the context: the peer count, the bound port and the shutdown watch.
SessionInputs make_session_inputs(const std::shared_ptr<NetContext>& context, std::shared_ptr<FrameStream> stream,
                                  const SocketAddr& peer_addr, SessionRole role, std::string group_id,
                                  const Key& group_key, const Key& password_hash, CancelReceiver share_watch);

// Runs one connection to its end. Success: shutdown, a share change, the incoming channel closed, or
// a bulk connection handed over; every other end is an error.
asio::awaitable<Status> peer_session(SessionInputs in);
// peer_session, with an error passed to log_session_error.
asio::awaitable<void> peer_session_task(SessionInputs in);
// Starts peer_session_task detached on a strand of its own.
void spawn_peer_session(SessionInputs in);

// The direction-policy suppression at debug, everything else at warning. An error before
// authentication goes through `handshake_log`, when given: repeats from one address are counted, not
// written, until its interval has passed.
void log_session_error(const SocketAddr& addr, const Error& error, HandshakeLogThrottle* handshake_log = nullptr);

// The PeerTable key of a peer: its IP with the announced listening port, or the socket address when
// it announced 0.
SocketAddr peer_key_address(const SocketAddr& socket_addr, std::uint16_t listen_port);
// Byte-wise; a proper prefix sorts first.
bool device_id_less(std::string_view a, std::string_view b);
// A connection is preferred when the side with the smaller device id dialled it.
bool connection_preferred(std::string_view own_device_id, std::string_view peer_device_id, bool outbound);

// Registers an authenticated connection under `key`: removes every entry of the same device and the
// entry under the key, unless an entry of the device is preferred and the new one is not
// ("duplicate peer connection suppressed by direction policy"), or the share identity the session
// was made under has been replaced meanwhile.
Status register_peer_entry(PeerTable& table, std::string_view own_device_id, const SocketAddr& key, PeerEntry entry,
                           const CancelReceiver& share_watch);
// Removes the entry under `key` when it still belongs to this connection; false when it does not.
bool remove_own_peer_entry(PeerTable& table, const SocketAddr& key, std::string_view device_id,
                           std::uint64_t connection_id);

bool peer_table_contains(const PeerTable& table, const SocketAddr& key);
// Entries in the table, saturated at 4294967295.
std::uint32_t peer_table_count(const PeerTable& table);
// Removes every entry; their sessions end on their own (they watch the share identity), and their
// teardown then finds no entry and posts nothing. The removed peers, for the caller to take offline.
std::vector<PeerDisconnected> clear_peer_table(PeerTable& table);
// For plain threads; the table's lock is a plain mutex, so these need no runtime and may be called
// from any thread.
bool peer_connected_blocking(const NetContext& context, std::string_view device_id);
bool peer_addr_connected_blocking(const NetContext& context, const SocketAddr& key);

// Process-wide numbers, each starting at 1.
std::uint64_t next_connection_id();
std::uint64_t next_bulk_channel_number();

}  // namespace korvane::net
