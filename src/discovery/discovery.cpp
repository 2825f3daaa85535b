#include "discovery/discovery.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "logging.hpp"
#include "net/frame.hpp"
#include "net/session.hpp"
#include "protocol/wire_texts.hpp"
#include "util/text.hpp"

namespace korvane::discovery {

namespace {

using namespace std::chrono_literals;

constexpr auto kAnnouncementSpacing = 2s;   // at least this many whole seconds
constexpr std::int64_t kRedialAfterSeconds = 4;   // more than this many whole seconds
constexpr std::int64_t kMemoryKeepSeconds = 4;    // entries older than this many whole seconds go
constexpr auto kFirstRedialAge = 30s;

std::int64_t whole_seconds(Clock::steady_time from, Clock::steady_time to) {
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

bool same_ip(const SocketAddr& a, const SocketAddr& b) { return a.family == b.family && a.ip == b.ip; }

SocketAddr with_port(SocketAddr addr, std::uint16_t port) {
    addr.port = port;
    return addr;
}

std::string address_list(const std::vector<SocketAddr>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += list[i].to_string();
    }
    return out + "]";
}

}  // namespace

DiscoveryLinks runtime_discovery_links(net::RuntimeHandle runtime, std::shared_ptr<net::NetContext> context) {
    DiscoveryLinks links;
    links.peer_connected = [context](const std::string& device_id) {
        return net::peer_connected_blocking(*context, device_id);
    };
    links.peer_addr_connected = [context](const SocketAddr& key) {
        return net::peer_addr_connected_blocking(*context, key);
    };
    links.auto_connect = [runtime, context](const SocketAddr& addr) {
        return net::auto_connect_blocking(addr, runtime, context);
    };
    links.manual_connect = [runtime, context](const std::string& share_name,
                                              const std::optional<std::string>& password, const SocketAddr& addr) {
        return net::manual_connect_blocking(share_name, password, addr, runtime, context);
    };
    return links;
}

Result<std::vector<std::uint8_t>> seal_discovery_datagram(const crypto::Key& group_key,
                                                          const protocol::Discovery& message) {
    crypto::Nonce nonce{};
    if (auto r = crypto::random_bytes(nonce); !r) return fail(r.error());
    auto plain = protocol::message_encode(protocol::WireMessage{message});
    std::vector<std::uint8_t> datagram(nonce.begin(), nonce.end());
    auto sealed = crypto::aead_seal(group_key, nonce, plain);
    if (!sealed) return fail(sealed.error());
    datagram.insert(datagram.end(), sealed->begin(), sealed->end());
    return datagram;
}

std::optional<protocol::Discovery> open_discovery_datagram(const crypto::Key& group_key,
                                                           std::span<const std::uint8_t> datagram) {
    if (datagram.size() < crypto::kNonceSize) return std::nullopt;
    crypto::Nonce nonce{};
    std::copy_n(datagram.begin(), crypto::kNonceSize, nonce.begin());
    auto plain = crypto::aead_open(group_key, nonce, datagram.subspan(crypto::kNonceSize));
    if (!plain) return std::nullopt;
    auto message = protocol::message_decode(*plain);
    if (!message) return std::nullopt;
    auto* discovery = std::get_if<protocol::Discovery>(&*message);
    if (!discovery) return std::nullopt;
    return std::move(*discovery);
}

bool usable_address(const SocketAddr& addr) {
    if (addr.is_v4()) {
        auto ip = addr.v4_bytes();
        return ip != Ipv4{0, 0, 0, 0} && ip[0] != 127;
    }
    static constexpr std::array<std::uint8_t, 16> kUnspecified{};
    static constexpr std::array<std::uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return addr.ip != kUnspecified && addr.ip != kLoopback;
}

std::vector<SocketAddr> discovery_candidates(const protocol::Discovery& announced, const SocketAddr& source,
                                             const std::optional<SocketAddr>& own) {
    std::vector<SocketAddr> out;
    auto add = [&](const SocketAddr& a) {
        if (a.port == 0 || (own && a == *own)) return;
        if (std::find(out.begin(), out.end(), a) != out.end()) return;
        out.push_back(a);
    };
    // The announced address comes first: the source of a datagram is whoever sent this copy, and a
    // host that replays a captured announcement from its own address must not be dialled, since the
    // dialling side sends the group key in its `Auth` before the other side proves anything. The
    // source stands in only when the announced address says nothing usable (unspecified, loopback).
    SocketAddr primary = usable_address(announced.addr) ? announced.addr : with_port(source, announced.addr.port);
    add(primary);
    for (auto port : announced.ports) {
        if (out.size() >= kMaxCandidates) break;
        add(with_port(primary, port));
    }
    return out;
}

std::vector<SocketAddr> announcement_destinations(const DiscoveryNetwork& network, const Ipv4& local) {
    std::vector<SocketAddr> out = network.destinations;
    if (network.subnet_broadcast_port && local != Ipv4{0, 0, 0, 0} && local[0] != 127) {
        out.push_back(SocketAddr::v4({local[0], local[1], local[2], 255}, *network.subnet_broadcast_port));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<RedialTarget> redial_targets(const std::vector<KnownPeer>& known) {
    std::vector<RedialTarget> out;
    for (std::size_t i = 0; i < known.size(); ++i) {
        const auto& peer = known[i];
        bool repeat = std::any_of(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(i), [&](const KnownPeer& k) {
            return same_ip(k.addr, peer.addr) && k.device_id == peer.device_id;
        });
        if (repeat) continue;
        for (auto port : listen_port_candidates(peer.addr.port)) {
            auto addr = with_port(peer.addr, port);
            bool present = std::any_of(out.begin(), out.end(), [&](const RedialTarget& t) {
                return t.addr == addr && t.device_id == peer.device_id;
            });
            if (!present) out.push_back({addr, peer.device_id, peer.credential});
        }
    }
    return out;
}

Discovery::Discovery(std::shared_ptr<net::NetContext> context, std::string local_device_id,
                     std::shared_ptr<KnownPeerList> known_peers, DiscoveryLinks links, DiscoveryNetwork network,
                     Clock clock, LocalProbe local_probe)
    : context_(std::move(context)),
      device_id_(std::move(local_device_id)),
      known_peers_(std::move(known_peers)),
      links_(std::move(links)),
      network_(std::move(network)),
      clock_(clock),
      local_probe_(std::move(local_probe)),
      last_announcement_(clock.now() - kAnnouncementSpacing),
      last_redial_(clock.now() - kFirstRedialAge) {}

std::optional<std::uint16_t> Discovery::local_port() const {
    if (!socket_) return std::nullopt;
    auto a = socket_->socket.local_addr();
    if (!a) return std::nullopt;
    return a->port;
}

bool Discovery::run_pass(const std::atomic<bool>& running) {
    if (!running.load()) {
        drop_state();
        return false;
    }
    auto identity = read_identity();
    if (identity != identity_) reconfigure(std::move(identity));
    if (!socket_) return true;
    clean_memory();
    announce();
    receive(running);
    auto now = clock_.now();
    if (whole_seconds(last_redial_, now) > kRedialAfterSeconds) {
        last_redial_ = now;
        redial(running);
        logging::debug(kLogTarget, "[core] LAN discovery redial pass done");
    }
    return true;
}

std::optional<Discovery::Identity> Discovery::read_identity() const {
    auto share = context_->identity->get();
    if (is_blank(share.group_id)) return std::nullopt;
    return Identity{std::move(share.group_id), std::move(share.password)};
}

void Discovery::reconfigure(std::optional<Identity> identity) {
    socket_.reset();
    identity_ = std::move(identity);
    recent_auto_connects_.clear();
    accepted_nonces_.clear();
    last_announcement_ = clock_.now() - kAnnouncementSpacing;
    if (!identity_) {
        logging::debug(kLogTarget, "[core] LAN discovery paused until share name is configured");
        return;
    }
    auto socket = open_socket();
    if (!socket) {
        // Stays off until the share settings change: retrying a port another program holds would
        // only repeat the warning every pass.
        logging::warn(kLogTarget, "[core] LAN discovery unavailable: {}", socket.error().text);
        return;
    }
    std::optional<std::string_view> password;
    if (identity_->password) password = *identity_->password;
    socket_.emplace(SocketState{identity_->share_name, net::credential_hash(identity_->share_name, password),
                                std::move(*socket)});
    logging::info(kLogTarget, "[core] LAN discovery configured");
}

Result<UdpSocket> Discovery::open_socket() const {
    auto socket = UdpSocket::bind(network_.bind_ip, network_.port);
    if (!socket) return socket;
    if (auto r = socket->allow_broadcast(); !r) return fail(r.error());
    if (network_.multicast_group) {
        if (auto r = socket->set_multicast_ttl(kMulticastTtl); !r) return fail(r.error());
        if (auto r = socket->join_multicast(*network_.multicast_group); !r) return fail(r.error());
    }
    if (auto r = socket->set_receive_timeout(network_.receive_timeout); !r) return fail(r.error());
    return socket;
}

void Discovery::clean_memory() {
    auto now = clock_.now();
    for (auto it = recent_auto_connects_.begin(); it != recent_auto_connects_.end();) {
        if (whole_seconds(it->second, now) > kMemoryKeepSeconds || links_.peer_connected(it->first)) {
            it = recent_auto_connects_.erase(it);
        } else {
            ++it;
        }
    }
}

void Discovery::announce() {
    auto port = context_->bound_listen_port.load();
    auto now = clock_.now();
    if (port == 0 || now - last_announcement_ < kAnnouncementSpacing) return;
    last_announcement_ = now;
    last_listen_port_ = port;

    auto local = local_probe_().value_or(kLoopbackIpv4);
    protocol::Discovery message;
    message.group_id = socket_->share_name;
    message.device_id = device_id_;
    message.addr = SocketAddr::v4(local, port);
    message.ports = listen_port_candidates(port);
    auto datagram = seal_discovery_datagram(socket_->group_key, message);
    if (!datagram) {
        logging::debug(kLogTarget, "[core] LAN discovery broadcast failed: {}", datagram.error().text);
        return;
    }

    bool sent = false;
    std::optional<Error> last_error;
    for (const auto& to : announcement_destinations(network_, local)) {
        if (auto r = socket_->socket.send_to(*datagram, to)) {
            sent = true;
        } else {
            last_error = r.error();
        }
    }
    if (sent) {
        logging::debug(kLogTarget, "Announced on LAN: group={}", socket_->share_name);
    } else {
        logging::debug(kLogTarget, "[core] LAN discovery broadcast failed: {}",
                       last_error ? last_error->text : std::string("no discovery targets"));
    }
}

void Discovery::receive(const std::atomic<bool>& running) {
    std::array<std::uint8_t, kReceiveBufferSize> buffer;
    for (int attempt = 0; attempt < kReceiveAttemptsPerPass; ++attempt) {
        if (!running.load()) return;
        auto got = socket_->socket.receive(buffer);
        if (!got) continue;  // a time-out or a failed receive uses up the attempt
        handle_datagram(std::span(buffer.data(), got->size), got->from);
    }
}

std::optional<SocketAddr> Discovery::own_address() {
    if (last_listen_port_ == 0) return std::nullopt;
    auto local = local_probe_();
    if (!local) return std::nullopt;
    return SocketAddr::v4(*local, last_listen_port_);
}

void Discovery::handle_datagram(std::span<const std::uint8_t> datagram, const SocketAddr& source) {
    if (!socket_) return;
    // Short, foreign, damaged and own datagrams are dropped without a word: anyone on the LAN can
    // send them, and our own come back through the multicast loop every few seconds.
    auto announced = open_discovery_datagram(socket_->group_key, datagram);
    if (!announced || announced->group_id != socket_->share_name || announced->device_id == device_id_) return;
    // A copy of an announcement already accepted: replayed, or the same datagram arriving again over
    // another of its destinations.
    crypto::Nonce nonce{};
    std::copy_n(datagram.begin(), crypto::kNonceSize, nonce.begin());
    if (!accepted_nonces_.remember(nonce)) return;

    auto candidates = discovery_candidates(*announced, source, own_address());
    if (candidates.empty()) return;
    logging::debug(kLogTarget, "Discovered peer {} candidates: {} (from {})", protocol::log_safe(announced->device_id),
                   address_list(candidates), source.to_string());

    const std::string& peer = announced->device_id;
    if (links_.peer_connected(peer) || recent_auto_connects_.contains(peer)) return;
    for (const auto& candidate : candidates) {
        if (links_.peer_connected(peer) || links_.peer_addr_connected(candidate)) return;
        auto r = links_.auto_connect(candidate);
        if (!r) {
            logging::debug(kLogTarget, "[core] auto-connect candidate {} failed: {}", candidate.to_string(),
                           r.error().text);
            continue;
        }
        recent_auto_connects_[peer] = clock_.now();
        return;
    }
}

void Discovery::redial(const std::atomic<bool>& running) {
    if (!known_peers_) return;
    std::vector<KnownPeer> known;
    {
        std::lock_guard lock(known_peers_->mu);
        known = known_peers_->peers;
    }
    for (const auto& target : redial_targets(known)) {
        if (!running.load()) return;
        if (target.device_id && links_.peer_connected(*target.device_id)) continue;
        if (links_.peer_addr_connected(target.addr)) continue;
        Status dialled;
        if (target.credential) {
            std::optional<std::string> password;
            if (!target.credential->password.empty()) password = target.credential->password;
            dialled = links_.manual_connect(target.credential->group_id, password, target.addr);
        } else {
            dialled = links_.auto_connect(target.addr);
        }
        // One success per pass; the rest wait for the next pass.
        if (dialled) return;
    }
}

void Discovery::drop_state() {
    socket_.reset();
    recent_auto_connects_.clear();
    accepted_nonces_.clear();
}

}  // namespace korvane::discovery
