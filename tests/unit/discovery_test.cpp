#include "discovery/discovery.hpp"
#include "discovery/discovery_thread.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "discovery_fixtures.hpp"
#include "net/frame.hpp"
#include "net_test_support.hpp"
#include "test_env.hpp"

namespace korvane {
// Readable failures.
void PrintTo(const SocketAddr& a, std::ostream* os) { *os << a.to_string(); }
}  // namespace korvane

namespace korvane::discovery {
namespace {

using namespace std::chrono_literals;
using test::LogRecorder;

SocketAddr v4(Ipv4 ip, std::uint16_t port) { return SocketAddr::v4(ip, port); }

std::vector<std::uint16_t> port_range(std::uint16_t first, std::uint16_t last) {
    std::vector<std::uint16_t> out;
    for (unsigned p = first; p <= last; ++p) out.push_back(static_cast<std::uint16_t>(p));
    return out;
}

TEST(ListenPortCandidates, ConfiguredPortFirstThenTheDefaultRangeWithoutRepeats) {
    struct Case {
        std::uint16_t configured;
        std::vector<std::uint16_t> expected;
    };
    auto with = [](std::uint16_t first, std::vector<std::uint16_t> rest) {
        rest.insert(rest.begin(), first);
        return rest;
    };
    std::vector<std::uint16_t> around_19880{19880, 19877, 19878, 19879, 19881, 19882, 19883, 19884, 19885, 19886};
    for (const auto& c : std::vector<Case>{
             {0, port_range(19877, 19886)},
             {19877, port_range(19877, 19886)},
             {19880, around_19880},
             {19886, with(19886, port_range(19877, 19885))},
             {5000, with(5000, port_range(19877, 19885))},
         }) {
        EXPECT_EQ(listen_port_candidates(c.configured), c.expected) << c.configured;
    }
}

protocol::Discovery announcement(std::string group, std::string device, SocketAddr addr,
                                 std::vector<std::uint16_t> ports) {
    protocol::Discovery d;
    d.group_id = std::move(group);
    d.device_id = std::move(device);
    d.addr = addr;
    d.ports = std::move(ports);
    return d;
}

TEST(DiscoveryCandidates, PrimaryAddressThenAnnouncedPortsAtMostTen) {
    const Ipv4 peer{192, 168, 1, 20};
    const Ipv4 other{192, 168, 1, 30};
    struct Case {
        const char* name;
        SocketAddr announced;
        std::vector<std::uint16_t> ports;
        SocketAddr source;
        std::optional<SocketAddr> own;
        std::vector<SocketAddr> expected;
    };
    std::vector<SocketAddr> full_range;
    for (auto p : port_range(19877, 19886)) full_range.push_back(v4(peer, p));
    std::vector<SocketAddr> from_19880{v4(peer, 19880)};
    for (auto p : port_range(19877, 19886)) {
        if (p != 19880) from_19880.push_back(v4(peer, p));
    }
    std::vector<SocketAddr> first_ten;
    for (auto p : port_range(19000, 19009)) first_ten.push_back(v4(peer, p));
    for (const auto& c : std::vector<Case>{
             {"announced port first, duplicates removed", v4(peer, 19877), port_range(19877, 19886), v4(peer, 40000),
              std::nullopt, full_range},
             {"announced port not first in the list", v4(peer, 19880), port_range(19877, 19886), v4(peer, 40000),
              std::nullopt, from_19880},
             {"ten at most", v4(peer, 19000), port_range(19000, 19030), v4(peer, 40000), std::nullopt, first_ten},
             {"unspecified announced address: source address", v4({0, 0, 0, 0}, 19877), {}, v4(peer, 40000),
              std::nullopt, {v4(peer, 19877)}},
             {"loopback announced address: source address", v4({127, 0, 0, 1}, 19877), {19878}, v4(peer, 40000),
              std::nullopt, {v4(peer, 19877), v4(peer, 19878)}},
             {"another host's copy: announced address", v4(peer, 19877), {19878}, v4(other, 40000), std::nullopt,
              {v4(peer, 19877), v4(peer, 19878)}},
             {"loopback source: announced address", v4(other, 19880), {19877}, v4({127, 0, 0, 1}, 40000),
              std::nullopt, {v4(other, 19880), v4(other, 19877)}},
             {"nothing usable: source address with announced port", v4({127, 0, 0, 1}, 19877), {},
              v4({127, 0, 0, 1}, 40000), std::nullopt, {v4({127, 0, 0, 1}, 19877)}},
             {"port 0 skipped", v4(peer, 0), {0, 19879}, v4(peer, 40000), std::nullopt, {v4(peer, 19879)}},
             {"own address skipped", v4(peer, 19877), {19877, 19878}, v4(peer, 40000), v4(peer, 19877),
              {v4(peer, 19878)}},
         }) {
        auto d = announcement("home", "peer", c.announced, c.ports);
        EXPECT_EQ(discovery_candidates(d, c.source, c.own), c.expected) << c.name;
    }
}

TEST(AnnouncementDestinations, SubnetBroadcastOnlyForARealLocalAddress) {
    DiscoveryNetwork network;
    const auto multicast = v4(kMulticastGroup, kDiscoveryPort);
    const auto limited = v4(kLimitedBroadcast, kDiscoveryPort);
    struct Case {
        Ipv4 local;
        std::vector<SocketAddr> expected;
    };
    for (const auto& c : std::vector<Case>{
             {{192, 168, 1, 7}, {v4({192, 168, 1, 255}, kDiscoveryPort), multicast, limited}},
             {{10, 1, 2, 3}, {v4({10, 1, 2, 255}, kDiscoveryPort), multicast, limited}},
             {{127, 0, 0, 1}, {multicast, limited}},
             {{127, 9, 9, 9}, {multicast, limited}},
             {{0, 0, 0, 0}, {multicast, limited}},
             {{255, 255, 255, 1}, {multicast, limited}},  // its /24 broadcast is the limited broadcast
         }) {
        EXPECT_EQ(announcement_destinations(network, c.local), c.expected);
    }
}

TEST(RedialTargets, OneTargetPerCandidatePortOfEachDistinctMachine) {
    config::PeerCredential cred{v4({10, 0, 0, 2}, 19880), "dev-b", "b", "home", "pw"};
    std::vector<discovery::KnownPeer> known{
        {v4({10, 0, 0, 2}, 19880), "dev-b", cred},
        {v4({10, 0, 0, 2}, 19881), "dev-b", std::nullopt},  // same machine again: skipped
        {v4({10, 0, 0, 3}, 0), std::nullopt, std::nullopt},
        {v4({10, 0, 0, 3}, 19877), std::nullopt, std::nullopt},  // same IP, both without device id
        {v4({10, 0, 0, 3}, 19877), "dev-c", std::nullopt},       // same IP, another device: kept
    };
    auto targets = redial_targets(known);
    std::vector<RedialTarget> expected;
    for (auto p : listen_port_candidates(19880)) expected.push_back({v4({10, 0, 0, 2}, p), "dev-b", cred});
    for (auto p : listen_port_candidates(0)) expected.push_back({v4({10, 0, 0, 3}, p), std::nullopt, std::nullopt});
    for (auto p : listen_port_candidates(19877)) expected.push_back({v4({10, 0, 0, 3}, p), "dev-c", std::nullopt});
    EXPECT_EQ(targets, expected);
}

TEST(DiscoveryDatagram, OpensOnlyWithTheSameKeyAndOnlyAsDiscovery) {
    auto key = net::credential_hash("home", "pw");
    auto d = announcement("home", "dev-a", v4({10, 0, 0, 1}, 19877), {19877});
    auto datagram = seal_discovery_datagram(key, d);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->size(), crypto::kNonceSize + protocol::message_encode(protocol::WireMessage{d}).size() +
                                    crypto::kTagSize);
    EXPECT_EQ(open_discovery_datagram(key, *datagram), d);
    auto again = seal_discovery_datagram(key, d);
    EXPECT_NE(std::vector(again->begin(), again->begin() + 12), std::vector(datagram->begin(), datagram->begin() + 12))
        << "fresh nonce per datagram";

    EXPECT_FALSE(open_discovery_datagram(net::credential_hash("home", "other"), *datagram));
    EXPECT_FALSE(open_discovery_datagram(key, std::span(datagram->data(), 11)));
    auto damaged = *datagram;
    damaged[20] ^= 0x01;
    EXPECT_FALSE(open_discovery_datagram(key, damaged));
}

// The connection side as the discovery thread sees it: who is connected, which dials succeed.
struct FakeLinks {
    std::set<std::string> connected_devices;
    std::set<SocketAddr> connected_addrs;
    std::set<SocketAddr> reachable;
    std::vector<SocketAddr> auto_dials;
    std::vector<std::tuple<std::string, std::optional<std::string>, SocketAddr>> manual_dials;

    DiscoveryLinks links() {
        DiscoveryLinks l;
        l.peer_connected = [this](const std::string& d) { return connected_devices.contains(d); };
        l.peer_addr_connected = [this](const SocketAddr& a) { return connected_addrs.contains(a); };
        l.auto_connect = [this](const SocketAddr& a) -> Status {
            auto_dials.push_back(a);
            if (reachable.contains(a)) return {};
            return fail("connect timed out");
        };
        l.manual_connect = [this](const std::string& share, const std::optional<std::string>& pw,
                                  const SocketAddr& a) -> Status {
            manual_dials.emplace_back(share, pw, a);
            if (reachable.contains(a)) return {};
            return fail("connect timed out");
        };
        return l;
    }
};

// One discovery instance on 127.0.0.1 with a free port, announcing to loopback only.
struct Fixture {
    asio::io_context io;
    std::shared_ptr<net::NetContext> ctx;
    std::shared_ptr<discovery::KnownPeerList> known = std::make_shared<discovery::KnownPeerList>();
    FakeLinks fake;
    ManualClock clock;
    std::atomic<bool> running{true};
    std::optional<Ipv4> probed = kLoopbackIpv4;
    std::unique_ptr<Discovery> discovery;

    explicit Fixture(std::string share, std::optional<std::string> password = std::nullopt,
                     std::vector<SocketAddr> destinations = {}, std::uint16_t port = 0) {
        ctx = test::net_context(io, "dev-self", "self",
                                    net::make_share_identity(std::move(share), std::move(password)));
        discovery = std::make_unique<Discovery>(ctx, "dev-self", known, fake.links(),
                                                test::loopback_discovery_network(port, std::move(destinations)), clock,
                                                [this] { return probed; });
    }
    void set_share(std::string share, std::optional<std::string> password = std::nullopt) {
        ctx->identity->set(net::make_share_identity(std::move(share), std::move(password)));
    }
    bool pass() { return discovery->run_pass(running); }
    void hear(const protocol::Discovery& d, const SocketAddr& source,
              std::optional<crypto::Key> key = std::nullopt) {
        auto datagram = seal_discovery_datagram(key.value_or(ctx->identity->get().group_key), d);
        ASSERT_TRUE(datagram);
        discovery->handle_datagram(*datagram, source);
    }
};

TEST(Discovery, BlankShareOpensNoSocketAndClearingItPausesOnce) {
    LogRecorder log;
    Fixture f("  \t ");
    EXPECT_TRUE(f.pass());
    EXPECT_FALSE(f.discovery->socket_open());
    EXPECT_EQ(log.count("[core] LAN discovery paused until share name is configured"), 0u);

    f.set_share("home");
    f.pass();
    EXPECT_TRUE(f.discovery->socket_open());
    EXPECT_EQ(log.count("[core] LAN discovery configured"), 1u);

    f.set_share("");
    f.pass();
    f.pass();
    EXPECT_FALSE(f.discovery->socket_open());
    EXPECT_EQ(log.count("[core] LAN discovery paused until share name is configured"), 1u);
    EXPECT_EQ(log.count("[core] LAN discovery configured"), 1u);
}

TEST(Discovery, OwnAnnouncementsComeBackAndAreIgnored) {
    const auto port = test::free_udp_port();
    LogRecorder log;
    Fixture f("home", std::nullopt, {v4(kLoopbackIpv4, port)}, port);
    f.ctx->bound_listen_port = 19877;
    f.pass();
    ASSERT_TRUE(f.discovery->socket_open());
    EXPECT_EQ(log.count("Announced on LAN: group=home"), 1u);
    EXPECT_EQ(log.count("Discovered peer"), 0u);
    EXPECT_TRUE(f.fake.auto_dials.empty());
}

TEST(Discovery, NoListeningPortNoAnnouncementAndSpacingOfTwoSeconds) {
    const auto port = test::free_udp_port();
    LogRecorder log;
    Fixture f("home", std::nullopt, {v4(kLoopbackIpv4, port)}, port);
    f.pass();
    EXPECT_EQ(log.count("Announced on LAN"), 0u);
    f.ctx->bound_listen_port = 19877;
    f.pass();  // the first announcement after configuring goes out at once
    f.clock.advance(1999ms);
    f.pass();
    EXPECT_EQ(log.count("Announced on LAN"), 1u);
    f.clock.advance(1ms);
    f.pass();
    EXPECT_EQ(log.count("Announced on LAN"), 2u);
}

TEST(Discovery, HeardPeerIsDialledAtItsCandidatesUntilOneConnects) {
    LogRecorder log;
    Fixture f("home");
    f.pass();
    const Ipv4 peer{192, 168, 1, 20};
    f.fake.reachable.insert(v4(peer, 19878));
    f.hear(announcement("home", "dev-peer", v4(peer, 19877), port_range(19877, 19886)), v4(peer, 40000));
    EXPECT_EQ(f.fake.auto_dials, (std::vector<SocketAddr>{v4(peer, 19877), v4(peer, 19878)}));
    EXPECT_EQ(log.count("[core] auto-connect candidate 192.168.1.20:19877 failed: connect timed out"), 1u);
    EXPECT_EQ(log.count("Discovered peer dev-peer candidates: [192.168.1.20:19877, 192.168.1.20:19878"), 1u);
    EXPECT_EQ(f.discovery->remembered_auto_connects(), 1u);
}

// A host that captured one announcement sends it again from its own address, and then again later:
// the core dials only the announced address, and a nonce it accepted once is not accepted again.
TEST(Discovery, ReplayedAnnouncementsDialNobodyButTheAnnouncedAddress) {
    Fixture f("home");
    f.pass();
    const Ipv4 peer{192, 168, 1, 20};
    const Ipv4 replayer{192, 168, 1, 66};
    auto datagram = seal_discovery_datagram(f.ctx->identity->get().group_key,
                                            announcement("home", "dev-peer", v4(peer, 19877), {19878}));
    ASSERT_TRUE(datagram);
    f.discovery->handle_datagram(*datagram, v4(replayer, 40000));
    EXPECT_EQ(f.fake.auto_dials, (std::vector<SocketAddr>{v4(peer, 19877), v4(peer, 19878)}));

    f.clock.advance(10s);
    f.pass();
    f.fake.auto_dials.clear();
    f.discovery->handle_datagram(*datagram, v4({192, 168, 1, 77}, 40000));
    f.discovery->handle_datagram(*datagram, v4(peer, 40000));
    EXPECT_TRUE(f.fake.auto_dials.empty()) << "a copy of an accepted announcement is ignored";

    // A new announcement of the same peer is heard as before.
    f.hear(announcement("home", "dev-peer", v4(peer, 19877), {}), v4(peer, 40000));
    EXPECT_EQ(f.fake.auto_dials, (std::vector<SocketAddr>{v4(peer, 19877)}));
}

TEST(NonceMemory, RemembersTheLatestNoncesOnly) {
    NonceMemory memory;
    auto nonce = [](std::uint32_t i) {
        crypto::Nonce n{};
        for (int b = 0; b < 4; ++b) n[b] = static_cast<std::uint8_t>(i >> (8 * b));
        return n;
    };
    EXPECT_TRUE(memory.remember(nonce(0)));
    EXPECT_FALSE(memory.remember(nonce(0)));
    for (std::uint32_t i = 1; i <= NonceMemory::kCapacity; ++i) EXPECT_TRUE(memory.remember(nonce(i)));
    EXPECT_EQ(memory.size(), NonceMemory::kCapacity);
    EXPECT_TRUE(memory.remember(nonce(0))) << "the oldest was forgotten to keep the memory bounded";
    EXPECT_FALSE(memory.remember(nonce(NonceMemory::kCapacity)));
}

TEST(Discovery, AutoConnectMemoryHoldsFiveSecondsOrUntilThePeerIsConnected) {
    Fixture f("home");
    f.pass();
    const Ipv4 peer{192, 168, 1, 20};
    const auto addr = v4(peer, 19877);
    f.fake.reachable.insert(addr);
    auto hear = [&] { f.hear(announcement("home", "dev-peer", addr, {}), v4(peer, 40000)); };
    hear();
    ASSERT_EQ(f.fake.auto_dials.size(), 1u);

    f.clock.advance(4999ms);
    f.pass();
    hear();
    EXPECT_EQ(f.fake.auto_dials.size(), 1u) << "remembered for under five whole seconds";

    f.clock.advance(1ms);
    f.pass();
    EXPECT_EQ(f.discovery->remembered_auto_connects(), 0u);
    hear();
    EXPECT_EQ(f.fake.auto_dials.size(), 2u);

    // A registered peer session ends the memory early, and a connected peer is not dialled.
    f.fake.connected_devices.insert("dev-peer");
    f.pass();
    EXPECT_EQ(f.discovery->remembered_auto_connects(), 0u);
    hear();
    EXPECT_EQ(f.fake.auto_dials.size(), 2u);
}

TEST(Discovery, ConnectedPeerIsLoggedAsDiscoveredButNotDialled) {
    LogRecorder log;
    Fixture f("home");
    f.pass();
    const Ipv4 peer{10, 0, 0, 9};
    f.fake.connected_addrs.insert(v4(peer, 19877));
    f.hear(announcement("home", "dev-peer", v4(peer, 19877), {}), v4(peer, 1234));
    EXPECT_EQ(log.count("Discovered peer dev-peer"), 1u);
    EXPECT_TRUE(f.fake.auto_dials.empty());
}

TEST(Discovery, ForeignDamagedAndOwnDatagramsAreDroppedSilently) {
    Fixture f("home", "pw");
    f.pass();
    const auto key = f.ctx->identity->get().group_key;
    const auto source = v4({10, 0, 0, 9}, 19876);
    const auto good = announcement("home", "dev-peer", v4({10, 0, 0, 9}, 19877), {});
    auto sealed = [&](const std::vector<std::uint8_t>& plain, const crypto::Key& k) {
        crypto::Nonce nonce{};
        auto out = std::vector<std::uint8_t>(nonce.begin(), nonce.end());
        auto body = crypto::aead_seal(k, nonce, plain);
        EXPECT_TRUE(body.has_value());
        out.insert(out.end(), body->begin(), body->end());
        return out;
    };
    auto damaged = *seal_discovery_datagram(key, good);
    damaged.back() ^= 0x80;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> datagram;
    };
    for (const auto& c : std::vector<Case>{
             {"too short", std::vector<std::uint8_t>(11, 0)},
             {"empty", {}},
             {"damaged", damaged},
             {"other password", *seal_discovery_datagram(net::credential_hash("home", "old"), good)},
             {"not a message", sealed({0xFF, 0xFF, 0xFF}, key)},
             {"not a Discovery", sealed(protocol::message_encode(protocol::WireMessage{protocol::Heartbeat{}}), key)},
             {"other share", *seal_discovery_datagram(key, announcement("work", "dev-peer", good.addr, {}))},
             {"own device id", *seal_discovery_datagram(key, announcement("home", "dev-self", good.addr, {}))},
             {"random bytes", std::vector<std::uint8_t>(200, 0x5A)},
         }) {
        LogRecorder log(logging::Level::Debug);
        f.discovery->handle_datagram(c.datagram, source);
        EXPECT_TRUE(f.fake.auto_dials.empty()) << c.name;
        EXPECT_TRUE(log.records().empty()) << c.name;
    }
}

TEST(Discovery, DatagramsLargerThanTheBufferAreIgnored) {
    const auto port = test::free_udp_port();
    Fixture f("home", std::nullopt, {}, port);
    f.pass();
    auto big = announcement("home", "dev-peer", v4({10, 0, 0, 9}, 19877), {});
    big.device_id += std::string(5000, 'x');
    auto sender = UdpSocket::bind(kLoopbackIpv4, 0);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->send_to(*seal_discovery_datagram(f.ctx->identity->get().group_key, big), v4(kLoopbackIpv4, port)));
    f.pass();
    EXPECT_TRUE(f.fake.auto_dials.empty());

    // A normal one through the same socket is heard.
    auto ok = announcement("home", "dev-peer", v4({10, 0, 0, 9}, 19877), {});
    ASSERT_TRUE(sender->send_to(*seal_discovery_datagram(f.ctx->identity->get().group_key, ok), v4(kLoopbackIpv4, port)));
    f.pass();
    EXPECT_EQ(f.fake.auto_dials, (std::vector<SocketAddr>{v4({10, 0, 0, 9}, 19877)}));
}

TEST(Discovery, PasswordChangeReopensWithTheNewKeyAndForgetsAutoConnects) {
    LogRecorder log;
    Fixture f("home", "old");
    f.pass();
    const auto old_key = f.ctx->identity->get().group_key;
    f.fake.reachable.insert(v4({10, 0, 0, 9}, 19877));
    f.hear(announcement("home", "dev-peer", v4({10, 0, 0, 9}, 19877), {}), v4({10, 0, 0, 9}, 1), old_key);
    ASSERT_EQ(f.discovery->remembered_auto_connects(), 1u);

    f.set_share("home", "new");
    f.pass();
    EXPECT_TRUE(f.discovery->socket_open());
    EXPECT_EQ(log.count("[core] LAN discovery configured"), 2u);
    EXPECT_EQ(f.discovery->remembered_auto_connects(), 0u);
    f.hear(announcement("home", "dev-other", v4({10, 0, 0, 8}, 19877), {}), v4({10, 0, 0, 8}, 1), old_key);
    EXPECT_EQ(f.fake.auto_dials.size(), 1u) << "the old key is no longer heard";

    f.pass();
    EXPECT_EQ(log.count("[core] LAN discovery configured"), 2u) << "an unchanged identity keeps the socket";
}

TEST(Discovery, PortHeldByAnotherProgramWarnsOnceUntilTheSettingsChange) {
    auto holder = UdpSocket::bind(kLoopbackIpv4, 0);
    ASSERT_TRUE(holder);
    auto port = holder->local_addr()->port;
    LogRecorder log;
    Fixture f("home", std::nullopt, {}, port);
    f.pass();
    f.pass();
    EXPECT_FALSE(f.discovery->socket_open());
    EXPECT_EQ(log.count("[core] LAN discovery unavailable: bind 127.0.0.1:"), 1u);
    f.set_share("home", "pw");
    f.pass();
    EXPECT_EQ(log.count("[core] LAN discovery unavailable: "), 2u);
}

TEST(Discovery, RedialsKnownPeersEveryFiveSecondsStoppingAtTheFirstSuccess) {
    Fixture f("home");
    config::PeerCredential cred{v4({10, 0, 0, 2}, 19877), "dev-b", "b", "office", ""};
    f.known->peers = {
        {v4({10, 0, 0, 2}, 19877), "dev-b", cred},
        {v4({10, 0, 0, 3}, 19877), "dev-c", std::nullopt},
        {v4({10, 0, 0, 4}, 19877), "dev-d", std::nullopt},
    };
    f.fake.connected_devices.insert("dev-b");
    f.fake.connected_addrs.insert(v4({10, 0, 0, 3}, 19877));
    f.fake.reachable.insert(v4({10, 0, 0, 3}, 19878));
    f.pass();  // the first pass with a socket redials at once
    std::vector<SocketAddr> expected{v4({10, 0, 0, 3}, 19878)};
    EXPECT_EQ(f.fake.auto_dials, expected);
    EXPECT_TRUE(f.fake.manual_dials.empty());

    f.clock.advance(4999ms);
    f.pass();
    EXPECT_EQ(f.fake.auto_dials, expected);

    // With a stored credential the dial uses its share name; an empty password counts as none.
    f.fake.connected_devices.clear();
    f.fake.reachable = {v4({10, 0, 0, 2}, 19877)};
    f.clock.advance(1ms);
    f.pass();
    ASSERT_EQ(f.fake.manual_dials.size(), 1u);
    EXPECT_EQ(f.fake.manual_dials[0], std::make_tuple(std::string("office"), std::optional<std::string>(),
                                                      v4({10, 0, 0, 2}, 19877)));
    EXPECT_EQ(f.fake.auto_dials, expected);
}

TEST(Discovery, StopsWhenTheRunningFlagIsOff) {
    Fixture f("home");
    f.pass();
    ASSERT_TRUE(f.discovery->socket_open());
    f.running = false;
    EXPECT_FALSE(f.pass());
    EXPECT_FALSE(f.discovery->socket_open());
}

// The stop ends the pause between passes at once (the pause is left at its real length here) and
// the thread counts as a networking task until it has ended.
TEST(DiscoveryThread, EndsWhenAskedToStop) {
    asio::io_context io;
    auto ctx = test::net_context(io, "dev-self", "self", net::make_share_identity("home", {}));
    FakeLinks fake;
    LogRecorder log;
    auto part = std::make_unique<DiscoveryThread>(fake.links(), "dev-self", ctx,
                                                  std::make_shared<discovery::KnownPeerList>(),
                                                  test::loopback_discovery_network(0, {}),
                                                  [] { return std::optional<Ipv4>(kLoopbackIpv4); });
    while (!log.contains("[core] LAN discovery configured")) std::this_thread::yield();
    EXPECT_FALSE(part->finished());
    EXPECT_EQ(ctx->running_tasks->load(), 1u);
    part->request_stop();
    while (!part->finished()) std::this_thread::yield();
    part.reset();
    EXPECT_EQ(ctx->running_tasks->load(), 0u);
}

TEST(LocalIpv4Cache, ProbesAgainOnlyAfterTheKeepTime) {
    ManualClock clock;
    int probes = 0;
    LocalIpv4Cache cache(clock, 1000ms, [&] {
        ++probes;
        return std::optional<Ipv4>(Ipv4{10, 0, 0, static_cast<std::uint8_t>(probes)});
    });
    EXPECT_EQ(cache.get(), (Ipv4{10, 0, 0, 1}));
    clock.advance(999ms);
    EXPECT_EQ(cache.get(), (Ipv4{10, 0, 0, 1}));
    clock.advance(1ms);
    EXPECT_EQ(cache.get(), (Ipv4{10, 0, 0, 2}));
}

TEST(DetectLocalIpv4, FirstTargetThatGivesAnIpv4AddressWins) {
    std::array<std::uint8_t, 16> v6{};
    v6[15] = 1;
    std::vector<SocketAddr> targets{SocketAddr::v6(v6, 80), v4({127, 0, 0, 1}, 9)};
    EXPECT_EQ(detect_local_ipv4(targets), kLoopbackIpv4);
    EXPECT_EQ(detect_local_ipv4(std::span<const SocketAddr>{}), std::nullopt);
}

}  // namespace
}  // namespace korvane::discovery
