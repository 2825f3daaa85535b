#pragma once
// LAN discovery: one plain thread with one UDP socket that announces this core to the share with
// sealed `Discovery` datagrams, listens for the announcements of other cores of the same share and
// connects to them, and every few seconds redials the machines of the layout.
//
// The thread never holds a lock across network work: the share identity's lock only while reading
// the name and password, the known-peer list's lock only while copying it. Every question about
// connections and every connect goes through the blocking entry points in DiscoveryLinks, which run
// the operation on the networking runtime and park this thread meanwhile; they must never be called
// from a runtime thread, so one heard peer is dialled at a time.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto.hpp"
#include "discovery/known_peers.hpp"
#include "discovery/local_address.hpp"
#include "discovery/nonce_memory.hpp"
#include "discovery/udp_socket.hpp"
#include "net/connect.hpp"
#include "net/context.hpp"
#include "protocol/wire_message.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::discovery {

inline constexpr std::string_view kLogTarget = "korvane::discovery";

inline constexpr std::uint16_t kDiscoveryPort = 19876;
inline constexpr Ipv4 kMulticastGroup{239, 255, 255, 250};
inline constexpr Ipv4 kLimitedBroadcast{255, 255, 255, 255};
inline constexpr int kMulticastTtl = 4;
inline constexpr std::size_t kReceiveBufferSize = 4096;
inline constexpr int kReceiveAttemptsPerPass = 3;
inline constexpr std::size_t kMaxCandidates = 10;

// Where the socket lives and where announcements go. The defaults are the real LAN values; tests bind
// 127.0.0.1 on a free port and announce to loopback only.
struct DiscoveryNetwork {
    Ipv4 bind_ip{0, 0, 0, 0};
    std::uint16_t port = kDiscoveryPort;  // 0: any free port
    std::vector<SocketAddr> destinations{SocketAddr::v4(kMulticastGroup, kDiscoveryPort),
                                         SocketAddr::v4(kLimitedBroadcast, kDiscoveryPort)};
    // The local /24 broadcast address gets announcements on this port; none: not announced there.
    std::optional<std::uint16_t> subnet_broadcast_port = kDiscoveryPort;
    // The multicast group joined; none: no membership, no multicast options.
    std::optional<Ipv4> multicast_group = kMulticastGroup;
    std::chrono::milliseconds receive_timeout{1000};
    std::chrono::milliseconds pass_pause{150};
};

// The blocking entry points of the connection code, run from the discovery thread.
struct DiscoveryLinks {
    std::function<bool(const std::string& device_id)> peer_connected;
    std::function<bool(const SocketAddr& key)> peer_addr_connected;
    // The short-time-out connect with the share identity of the context.
    std::function<Status(const SocketAddr& addr)> auto_connect;
    // A connect with a remembered credential's share name and password.
    std::function<Status(const std::string& share_name, const std::optional<std::string>& password,
                         const SocketAddr& addr)>
        manual_connect;
};

// The links of the running core: the PeerTable questions and the blocking connects, run on `runtime`.
DiscoveryLinks runtime_discovery_links(net::RuntimeHandle runtime, std::shared_ptr<net::NetContext> context);

// The sealed datagram of one announcement: a fresh 12-byte nonce, then the sealed encoding.
Result<std::vector<std::uint8_t>> seal_discovery_datagram(const crypto::Key& group_key,
                                                          const protocol::Discovery& message);
// The announcement a datagram carries; none when it is short, sealed with another key, not a message
// or not a `Discovery`.
std::optional<protocol::Discovery> open_discovery_datagram(const crypto::Key& group_key,
                                                           std::span<const std::uint8_t> datagram);

// Neither the unspecified address nor a loopback address.
bool usable_address(const SocketAddr& addr);

// The addresses to dial for an announcement heard from `source`, at most 10, in dialling order: the
// announced address when it is usable, else the source address with the announced port, then that
// address's IP with each announced port; `own` (the local address with the listening port) is never
// among them.
std::vector<SocketAddr> discovery_candidates(const protocol::Discovery& announced, const SocketAddr& source,
                                             const std::optional<SocketAddr>& own);

// The destinations of one announcement, sorted and without repeats.
std::vector<SocketAddr> announcement_destinations(const DiscoveryNetwork& network, const Ipv4& local);

struct RedialTarget {
    SocketAddr addr;
    std::optional<std::string> device_id;
    std::optional<config::PeerCredential> credential;
    friend bool operator==(const RedialTarget&, const RedialTarget&) = default;
};
// One target per candidate listening port of each distinct known machine, in list order.
std::vector<RedialTarget> redial_targets(const std::vector<KnownPeer>& known);

// The discovery thread's state, one pass at a time. Owned by the thread and never shared.
class Discovery {
public:
    using LocalProbe = std::function<std::optional<Ipv4>()>;

    Discovery(std::shared_ptr<net::NetContext> context, std::string local_device_id,
              std::shared_ptr<KnownPeerList> known_peers, DiscoveryLinks links, DiscoveryNetwork network = {},
              Clock clock = system_clock(), LocalProbe local_probe = [] { return cached_local_ipv4(); });

    // One pass; false when `running` was already false (the state is then dropped and the thread ends).
    // The pause between passes is the caller's.
    bool run_pass(const std::atomic<bool>& running);

    // The receiving steps for one datagram.
    void handle_datagram(std::span<const std::uint8_t> datagram, const SocketAddr& source);

    bool socket_open() const { return socket_.has_value(); }
    // The UDP port bound while the socket is open.
    std::optional<std::uint16_t> local_port() const;
    std::size_t remembered_auto_connects() const { return recent_auto_connects_.size(); }

private:
    struct Identity {
        std::string share_name;
        std::optional<std::string> password;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct SocketState {
        std::string share_name;
        crypto::Key group_key{};
        UdpSocket socket;
    };

    std::optional<Identity> read_identity() const;
    void reconfigure(std::optional<Identity> identity);
    Result<UdpSocket> open_socket() const;
    void clean_memory();
    void announce();
    void receive(const std::atomic<bool>& running);
    void redial(const std::atomic<bool>& running);
    std::optional<SocketAddr> own_address();
    void drop_state();

    std::shared_ptr<net::NetContext> context_;
    const std::string device_id_;
    std::shared_ptr<KnownPeerList> known_peers_;
    DiscoveryLinks links_;
    DiscoveryNetwork network_;
    Clock clock_;
    LocalProbe local_probe_;

    std::optional<Identity> identity_;
    std::optional<SocketState> socket_;
    // `recent_auto_connects`: device id -> moment of the last successful auto-connect.
    std::map<std::string, Clock::steady_time> recent_auto_connects_;
    NonceMemory accepted_nonces_;
    Clock::steady_time last_announcement_;
    Clock::steady_time last_redial_;
    std::uint16_t last_listen_port_ = 0;
};

}  // namespace korvane::discovery
