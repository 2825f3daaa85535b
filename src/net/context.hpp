#pragma once
// The state that the listener, the peer sessions, connects, discovery and routing share: built once
// by the core's run function and handed around by shared_ptr.
//
// Lock order: `ShareIdentityCell::mu`, `PeerTable::mu` and `RoutedSeen::mu` are each taken alone;
// no code holds two of them at once, and none is held across network input or output or a wait on a
// channel. The PeerTable lock is held only to look up, clone a queue sender or update an entry. The
// internal mutex of a cancel signal is a leaf: the identity cell raises and subscribes to its signal
// under its own lock, and registration reads a session's share watch under the PeerTable lock.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "crypto/crypto.hpp"
#include "net/handshake_log.hpp"
#include "net/net_clock.hpp"
#include "net/net_event.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"
#include "util/socket_addr.hpp"

namespace korvane::net {

inline constexpr std::uint16_t kBaseListenPort = 19877;
inline constexpr std::size_t kOutboundQueueCapacity = 128;
inline constexpr std::size_t kIncomingQueueCapacity = 256;
// How long a relayed (origin, sequence) pair is remembered.
inline constexpr std::chrono::seconds kRoutedSeenKeep{120};

// The waits of the listener and the peer sessions. The run function keeps these values; tests scale
// them down.
struct SessionTimeouts {
    std::chrono::milliseconds hello{5000};
    // Each message of the authentication exchange, read or written.
    std::chrono::milliseconds auth{5000};
    // Dialling side: from `AuthOk` until the first frame under the group key has opened.
    std::chrono::milliseconds auth_confirmation{8000};
    std::chrono::milliseconds initial_screen_info{8000};
    std::chrono::milliseconds idle{8000};
    std::chrono::milliseconds clipboard_idle{75000};
    std::chrono::milliseconds accept_error_pause{500};
};
// Accepted connections that may be in their hello or authentication at once; more are closed.
inline constexpr std::size_t kMaxUnauthenticatedConnections = 32;
// Of those, from one source address: enough for a peer's primary and bulk connections while it
// redials, and few enough that one host cannot keep every other peer out.
inline constexpr std::size_t kMaxUnauthenticatedPerAddress = 4;

// The accepted connections still in their hello or authentication: all of them, and per source
// address (the port does not count). Its mutex is a leaf, held only to count.
class PendingAuthCounts {
public:
    // Counts one more from `from` when both limits allow it.
    bool try_acquire(const SocketAddr& from, std::size_t max_total, std::size_t max_per_address);
    void release(const SocketAddr& from);
    std::size_t total() const;
    std::size_t from(const SocketAddr& addr) const;

private:
    mutable std::mutex mu_;
    std::size_t total_ = 0;
    std::unordered_map<SocketAddr, std::size_t> per_address_;
};

// A message handed from a peer connection to the core.
struct IncomingMessage {
    std::optional<std::string> device_id;
    protocol::WireMessage message;
    std::optional<std::uint32_t> frame;
    SocketAddr addr;
};

// One message on a peer's outbound queue, with its class worked out once when it is queued so the
// writer never decodes a message again to pick the next one. An envelope's payload is decoded once
// for all three values.
struct OutboundMessage {
    protocol::WireMessage message;
    protocol::TrafficClass traffic_class = protocol::TrafficClass::Control;
    bool bulk_transfer = false;   // is_bulk_transfer_message
    bool realtime_input = false;  // is_realtime_input

    OutboundMessage() = default;
    explicit OutboundMessage(protocol::WireMessage m);
};

using OutboundSender = Sender<OutboundMessage>;
using OutboundReceiver = Receiver<OutboundMessage>;

// One authenticated primary connection.
struct PeerEntry {
    std::string group_id;
    std::string device_id;
    OutboundSender sender;
    // Ids of large clipboard transfers with this peer, which pick the bulk channel for them.
    std::unordered_set<std::uint64_t> batch_ids;
    std::unordered_set<std::uint64_t> text_ids;
    std::unordered_set<std::uint64_t> file_ids;
    std::unordered_set<std::uint64_t> image_ids;
    std::optional<OutboundSender> bulk_sender;
    crypto::Key group_key{};
    crypto::Key password_hash{};
    std::uint64_t connection_id = 0;
    bool outbound = false;
};

// The authenticated peers, keyed by each peer's listen address.
struct PeerTable {
    mutable std::mutex mu;
    std::unordered_map<SocketAddr, PeerEntry> entries;
};

// A clone of the primary queue's sender of the entry under `addr`, taken under the table's lock;
// none when there is no entry.
std::optional<OutboundSender> clone_primary_sender(const PeerTable& table, const SocketAddr& addr);

// The next entry after `it` whose key differs from `excluded`, as its key and a clone of its primary
// sender; the caller holds `table.mu`.
using PeerIterator = std::unordered_map<SocketAddr, PeerEntry>::const_iterator;
std::optional<std::pair<SocketAddr, OutboundSender>> peer_table_next_other(const PeerTable& table, PeerIterator& it,
                                                                           const SocketAddr& excluded);
// The next key whose entry's device id equals `device_id` byte for byte; the caller holds `table.mu`.
std::optional<SocketAddr> peer_table_next_for_device(const PeerTable& table, PeerIterator& it,
                                                     std::string_view device_id);

// The local share name, optional password and the key derived from them.
struct ShareIdentity {
    std::string group_id;
    std::optional<std::string> password;
    crypto::Key group_key{};      // frames after authentication, discovery datagrams
    crypto::Key password_hash{};  // travels in Auth and BulkAuth; the same value as group_key
};
ShareIdentity make_share_identity(std::string group_id, std::optional<std::string> password);

// The identity behind its read-write lock, with a signal per identity: replacing the identity by one
// with another share name or key raises the old signal, so that every session made before the change
// ends instead of carrying on for the old share.
struct ShareIdentityCell {
    mutable std::shared_mutex mu;
    ShareIdentity identity;
    CancelSender generation = new_cancel_signal().first;

    ShareIdentity get() const {
        std::shared_lock lock(mu);
        return identity;
    }
    // A watch on the current identity: raised once it is replaced.
    CancelReceiver watch() const {
        std::shared_lock lock(mu);
        return generation.subscribe();
    }
    // The identity and a watch on it, taken together.
    std::pair<ShareIdentity, CancelReceiver> get_watched() const {
        std::shared_lock lock(mu);
        return {identity, generation.subscribe()};
    }
    // Replaces the identity; true when the share name or the password differs from the old one.
    bool set(ShareIdentity id) {
        std::unique_lock lock(mu);
        const bool changed = id.group_id != identity.group_id || id.password != identity.password;
        identity = std::move(id);
        if (changed) {
            raise_cancel_signal(generation);
            generation = new_cancel_signal().first;
        }
        return changed;
    }
};

// (origin device id, origin sequence) pairs of relayed envelopes already accepted, each kept for a
// fixed time; the time-ordered queue makes pruning proportional to what expires.
class RoutedSeen {
public:
    // True when the pair was not seen within `keep` before `now` (it is then recorded).
    bool insert_if_new(const std::string& origin_device_id, std::uint64_t origin_seq,
                       std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration keep);
    std::size_t size() const;

private:
    mutable std::mutex mu_;
    std::set<std::pair<std::string, std::uint64_t>> seen_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::pair<std::string, std::uint64_t>>> order_;
};

// Held by every networking task that must end before the runtime goes (the sessions, their writers,
// the accept loop): a task whose frame is destroyed by a stopped runtime could still touch channels
// whose services are already gone.
class NetTaskToken {
public:
    explicit NetTaskToken(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {
        count_->fetch_add(1);
    }
    NetTaskToken(const NetTaskToken&) = delete;
    NetTaskToken& operator=(const NetTaskToken&) = delete;
    ~NetTaskToken() { count_->fetch_sub(1); }

private:
    std::shared_ptr<std::atomic<std::size_t>> count_;
};

// The ends of the core's channels that the networking code holds: it posts events and delivers
// incoming messages, and its tasks end when the shutdown signal is raised. They are made with the
// core's other channels (core/channels.hpp), whose receiving ends stay with the core.
struct NetChannelEnds {
    Sender<NetEvent> events;
    Sender<IncomingMessage> incoming;
    CancelSender shutdown;
};

struct NetContext {
    NetContext(asio::any_io_executor executor, std::string device_id, std::string machine_name,
               ShareIdentity identity, NetChannelEnds channels);

    asio::any_io_executor executor;
    const std::string device_id;
    const std::string machine_name;

    Sender<NetEvent> events;
    Sender<IncomingMessage> incoming;

    std::shared_ptr<PeerTable> peers = std::make_shared<PeerTable>();
    std::shared_ptr<ShareIdentityCell> identity = std::make_shared<ShareIdentityCell>();
    CancelSender shutdown;
    std::shared_ptr<RoutedSeen> routed_seen = std::make_shared<RoutedSeen>();
    // The time `routed_seen` goes by; tests bring a virtual one.
    Clock routed_seen_clock;
    std::uint16_t base_listen_port = kBaseListenPort;
    std::atomic<std::uint16_t> bound_listen_port{0};
    // The listener binds all IPv4 interfaces; tests narrow it to loopback.
    std::array<std::uint8_t, 4> listen_ipv4{0, 0, 0, 0};
    SessionTimeouts timeouts;
    std::size_t max_unauthenticated = kMaxUnauthenticatedConnections;
    std::size_t max_unauthenticated_per_address = kMaxUnauthenticatedPerAddress;
    // Accepted connections still in their hello or authentication.
    PendingAuthCounts unauthenticated;
    // Warnings of failed handshakes, one per source address and kind in each interval.
    std::shared_ptr<HandshakeLogThrottle> handshake_log = std::make_shared<HandshakeLogThrottle>();
    std::shared_ptr<std::atomic<std::size_t>> running_tasks = std::make_shared<std::atomic<std::size_t>>(0);
    std::shared_ptr<NetTaskToken> task_token() const { return std::make_shared<NetTaskToken>(running_tasks); }
    // Sequence of Routed envelopes: the start time in the upper bits, so a restarted core does not
    // reuse numbers that peers still remember.
    std::atomic<std::uint64_t> routed_seq;
    // This machine's IPv4 address as peers reach it, for the origin of envelopes; set before any
    // session starts and not changed after. Without one, envelopes name 127.0.0.1.
    std::function<std::optional<std::array<std::uint8_t, 4>>()> local_ipv4;

    // Posts an event; a closed channel is ignored (the core is stopping).
    void post(NetEvent event) { events.try_send(std::move(event)); }
    std::uint64_t next_routed_seq() { return routed_seq.fetch_add(1); }
};

std::shared_ptr<NetContext> make_net_context(asio::any_io_executor executor, std::string device_id,
                                             std::string machine_name, ShareIdentity identity,
                                             NetChannelEnds channels);

// After the shutdown signal: waits until every networking task has ended, at most `limit`; false when
// some still ran then.
asio::awaitable<bool> wait_network_stopped(const NetContext& context, std::chrono::milliseconds limit);

}  // namespace korvane::net
