// Peer sessions, the listener and outgoing connections between engines in one process on 127.0.0.1,
// and against hand-driven peers that misbehave on purpose.
#include <gtest/gtest.h>

#include "fake_peer.hpp"
#include "net/connect.hpp"
#include "net/endpoint.hpp"
#include "net/frame.hpp"
#include "net/outbound_queue.hpp"
#include "net/listener.hpp"
#include "net/session.hpp"
#include "net_engines.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;
using test::FakeListener;
using test::FakePeer;
using test::NetEngine;
using test::NetRuntime;
using test::eventually;
namespace pr = protocol;

struct PeerSessions : ::testing::Test {
    test::LogRecorder log{logging::Level::Debug};
    NetRuntime rt;

    // The warning a session ends with, as log_session_error writes it.
    static std::string session_error(const SocketAddr& addr, const std::string& text) {
        return "Peer " + addr.to_string() + " error: " + text;
    }
    bool logged(const std::string& text) const { return log.contains(text); }
    // A hand-driven peer of the share "home" (no password), authenticated and registered at `engine`.
    static std::optional<FakePeer> registered_peer(NetEngine& engine, const std::string& device,
                                                   std::uint16_t listen_port) {
        auto peer = FakePeer::dial(engine.port());
        if (!peer) return std::nullopt;
        auto reply = peer->authenticate(device, "home", kHomeKey, listen_port);
        if (!reply || !pr::holds<pr::AuthOk>(*reply)) return std::nullopt;
        if (!engine.event<PeerAuthenticated>([&](const auto& e) { return e.device_id == device; })) return std::nullopt;
        return std::move(*peer);
    }
    // Both listen and `dialler` connects to `target`; true once both have registered the other.
    static bool connected(NetEngine& dialler, NetEngine& target) {
        return dialler.listen() && target.listen() && dialler.dial(target) &&
               dialler.event<PeerAuthenticated>() && target.event<PeerAuthenticated>();
    }
    // A client session from `from` to `to` even when `to` is registered already (a dial skips that),
    // as when a peer is reached under another of its addresses or both sides dial at the same moment.
    void dial_anyway(NetEngine& from, const NetEngine& to) {
        asio::ip::tcp::socket socket(rt.io());
        socket.connect(to_tcp_endpoint(to.addr()));
        spawn_peer_session(make_session_inputs(from.ctx(), std::make_shared<FrameStream>(std::move(socket)), to.addr(),
                                               SessionRole::Client, "home", kHomeKey, kHomeKey,
                                               from.ctx()->identity->watch()));
    }
    static std::size_t running_tasks(const NetEngine& e) { return e.ctx()->running_tasks->load(); }
    static inline const Key kHomeKey = credential_hash("home", std::nullopt);
    bool eventually_logged(const std::string& text) const {
        return eventually([&] { return log.contains(text); });
    }
};

TEST_F(PeerSessions, TwoEnginesAuthenticateRegisterAndExchangeScreenInfo) {
    NetEngine a(rt, "dev-a");
    NetEngine b(rt, "dev-b");
    ASSERT_TRUE(connected(b, a));

    auto at_a = a.event<PeerAuthenticated>();
    auto at_b = b.event<PeerAuthenticated>();
    ASSERT_TRUE(at_a && at_b);
    // Each side keys the other by its listening address, whatever the source port of the socket.
    EXPECT_EQ(at_a->addr, b.addr());
    EXPECT_EQ(at_b->addr, a.addr());
    EXPECT_EQ(at_a->device_id, "dev-b");
    EXPECT_EQ(at_b->machine_name, "dev-a-host");
    EXPECT_EQ(at_b->group_id, "home");
    // Equal peer counts: the accepting side is authoritative.
    EXPECT_TRUE(at_a->local_layout_authoritative);
    EXPECT_FALSE(at_b->local_layout_authoritative);

    auto entry_at_b = b.entry_of("dev-a");
    auto entry_at_a = a.entry_of("dev-b");
    ASSERT_TRUE(entry_at_a && entry_at_b);
    EXPECT_TRUE(entry_at_b->outbound);
    EXPECT_FALSE(entry_at_a->outbound);
    EXPECT_EQ(entry_at_a->group_key, credential_hash("home", std::nullopt));

    for (NetEngine* e : {&a, &b}) {
        auto info = e->event<PeerScreenInfo>();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->scale_milli, 1000u);
        EXPECT_EQ(info->w, 0u);
        auto msg = e->incoming();
        ASSERT_TRUE(msg);
        EXPECT_TRUE(pr::holds<pr::ScreenInfo>(msg->message));
        EXPECT_EQ(msg->addr, e == &a ? b.addr() : a.addr());
        EXPECT_EQ(msg->device_id, e == &a ? "dev-b" : "dev-a");
        EXPECT_EQ(msg->frame, 1u);  // counters run on from the authentication exchange
    }
    EXPECT_TRUE(peer_table_contains(*b.ctx()->peers, a.addr()));
    EXPECT_TRUE(peer_connected_blocking(*a.ctx(), "dev-b"));
    EXPECT_TRUE(peer_addr_connected_blocking(*a.ctx(), b.addr()));
    EXPECT_TRUE(eventually_logged("Peer " + a.addr().to_string() + " (dev-a, dev-a-host) authenticated via " +
                                  a.addr().to_string() + " local_peers=0 peer_peers=0 local_layout_authoritative=false"));

    // A dial to an address that is already a key opens nothing.
    ASSERT_TRUE(b.dial(a));
    EXPECT_EQ(log.count("Connecting to " + a.addr().to_string()), 1u);
}

TEST_F(PeerSessions, ThirdEngineSeesThePeerCountOfTheFirst) {
    NetEngine a(rt, "dev-a");
    NetEngine b(rt, "dev-b");
    NetEngine c(rt, "dev-c");
    for (NetEngine* e : {&a, &b, &c}) ASSERT_TRUE(e->listen());
    ASSERT_TRUE(b.dial(a));
    ASSERT_TRUE(a.event<PeerAuthenticated>());
    ASSERT_TRUE(c.dial(a));
    auto at_c = c.event<PeerAuthenticated>();
    auto at_a = a.event<PeerAuthenticated>([](const auto& e) { return e.device_id == "dev-c"; });
    ASSERT_TRUE(at_c && at_a);
    EXPECT_FALSE(at_c->local_layout_authoritative);  // a had one peer, c none
    EXPECT_TRUE(at_a->local_layout_authoritative);
    EXPECT_EQ(a.peer_count(), 2u);
    EXPECT_TRUE(eventually_logged("local_peers=0 peer_peers=1 local_layout_authoritative=false"));
}

TEST_F(PeerSessions, WrongPasswordIsRejectedOnBothSides) {
    NetEngine a(rt, "dev-a", "home", "right");
    NetEngine b(rt, "dev-b", "home", "wrong");
    ASSERT_TRUE(a.listen());
    ASSERT_TRUE(b.dial(a));  // the TCP connection was made; the rejection comes later

    auto rejected = b.event<PeerAuthRejected>();
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->addr, a.addr());
    EXPECT_EQ(rejected->device_id, "dev-a");
    // The rejection names nothing of the share to a peer that has not shown it belongs to it.
    EXPECT_EQ(rejected->group_id, "");
    EXPECT_EQ(rejected->machine_name, "");
    EXPECT_TRUE(eventually_logged(session_error(a.addr(), "server rejected auth")));
    EXPECT_TRUE(eventually_logged("Rejected peer 127.0.0.1:"));
    EXPECT_TRUE(eventually_logged("error: auth failed"));
    EXPECT_EQ(a.peer_count() + b.peer_count(), 0u);
    EXPECT_FALSE(a.event<PeerAuthenticated>({}, 0ms));
}

TEST_F(PeerSessions, ShareNameMismatchIsRejectedAndBlankShareRefusesToDial) {
    NetEngine a(rt, "dev-a", "home");
    NetEngine b(rt, "dev-b", "office");
    NetEngine blank(rt, "dev-c", "  ");
    ASSERT_TRUE(a.listen());
    ASSERT_TRUE(b.dial(a));
    EXPECT_TRUE(b.event<PeerAuthRejected>());

    auto st = blank.dial(a);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "share name is not configured");
    EXPECT_FALSE(logged("Connecting to " + a.addr().to_string() + "\n"));
    // A remembered credential brings its own share name.
    ASSERT_TRUE(rt.run(manual_connect_task("home", std::nullopt, a.addr(), blank.ctx())));
    EXPECT_TRUE(blank.event<PeerAuthenticated>());
}

TEST_F(PeerSessions, AConnectionToItselfIsRefused) {
    NetEngine a(rt, "dev-a");
    ASSERT_TRUE(a.listen());
    ASSERT_TRUE(a.dial(a));
    EXPECT_TRUE(eventually_logged("error: refusing self connection"));
    EXPECT_EQ(a.peer_count(), 0u);
    EXPECT_FALSE(a.event<PeerAuthenticated>({}, 0ms));
}

TEST_F(PeerSessions, AcceptedConnectionsAreClosedWhileNoShareNameIsSet) {
    NetEngine a(rt, "dev-a", "");
    ASSERT_TRUE(a.listen());
    auto peer = FakePeer::dial(a.port());
    ASSERT_TRUE(peer);
    EXPECT_TRUE(peer->closed_by_peer());
    EXPECT_TRUE(logged("Rejected peer " + peer->local_addr().to_string() +
                       " because local share name is not configured"));
}

TEST_F(PeerSessions, TimeOutsOfTheHelloAndTheAuthenticationExchange) {
    auto t = test::test_timeouts();
    t.hello = 100ms;
    t.auth = 100ms;
    t.auth_confirmation = 100ms;
    NetEngine a(rt, "dev-a", "home", std::nullopt, t);
    ASSERT_TRUE(a.listen());

    // Server: nothing after the TCP connect, then nothing after the hello.
    auto silent = FakePeer::dial(a.port());
    ASSERT_TRUE(silent);
    EXPECT_TRUE(eventually_logged("[net:handshake] frame hello timeout role=server addr=" +
                                  silent->local_addr().to_string() + " timeout_ms=100"));
    EXPECT_TRUE(eventually_logged(session_error(silent->local_addr(), "frame hello timeout")));
    auto no_auth = FakePeer::dial(a.port());
    ASSERT_TRUE(no_auth && no_auth->hello());
    EXPECT_TRUE(eventually_logged(session_error(no_auth->local_addr(), "auth timeout")));

    // Server: a first message that is not an authentication.
    auto chatty = FakePeer::dial(a.port());
    ASSERT_TRUE(chatty && chatty->hello());
    ASSERT_TRUE(chatty->send(protocol_label_hash(), pr::Heartbeat{}));
    EXPECT_TRUE(eventually_logged(session_error(chatty->local_addr(), "expected auth")));

    // Client: a server that never answers `Auth`, and one that answers but never proves the key.
    for (auto [answers, error] : {std::pair{false, "auth response timeout"}, {true, "auth confirmation timeout"}}) {
        FakeListener server;
        const auto addr = SocketAddr::v4({127, 0, 0, 1}, server.port());
        ASSERT_TRUE(a.dial(addr));
        auto conn = server.accept();
        ASSERT_TRUE(conn && conn->hello());
        auto auth = conn->receive(protocol_label_hash());
        ASSERT_TRUE(auth && pr::holds<pr::Auth>(*auth));
        if (answers) {
            ASSERT_TRUE(conn->send(protocol_label_hash(), pr::AuthOk{"dev-x", "x", "home", 0, 0}));
        }
        EXPECT_TRUE(eventually_logged(session_error(addr, error))) << error;
    }
    EXPECT_EQ(a.peer_count(), 0u);
}

// `AuthOk` is sealed with the public label key; a server that does not know the share's key must
// not get a peer registered by answering it.
TEST_F(PeerSessions, AForgedAuthOkRegistersNothing) {
    auto t = test::test_timeouts();
    t.auth_confirmation = 200ms;
    NetEngine b(rt, "dev-b", "home", "secret", t);
    FakeListener server;
    const auto addr = SocketAddr::v4({127, 0, 0, 1}, server.port());
    ASSERT_TRUE(b.dial(addr));
    auto conn = server.accept();
    ASSERT_TRUE(conn && conn->hello());
    ASSERT_TRUE(conn->receive(protocol_label_hash()));
    ASSERT_TRUE(conn->send(protocol_label_hash(), pr::AuthOk{"dev-fake", "fake", "home", 0, 0}));
    // Frames under keys other than the group key never open.
    ASSERT_TRUE(conn->send(protocol_label_hash(), pr::ScreenInfo{0, 0, 0, 0, 1000}));
    ASSERT_TRUE(conn->send(credential_hash("home", "guess"), pr::ScreenInfo{0, 0, 0, 0, 1000}));
    EXPECT_TRUE(conn->closed_by_peer());
    EXPECT_TRUE(eventually_logged(session_error(addr, "auth confirmation timeout")));
    EXPECT_EQ(b.peer_count(), 0u);
    EXPECT_FALSE(b.event<PeerAuthenticated>({}, 0ms));
}

TEST_F(PeerSessions, ListenerTakesTheNextFreePortAndReportsWhenAllAreTaken) {
    // Ten consecutive ports on loopback, all held by listeners of this test.
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> held;
    std::uint16_t base = 0;
    for (std::uint16_t start = 30000; start < 60000 && held.size() < kListenCandidateCount; start += 97) {
        held.clear();
        base = start;
        for (std::uint16_t p = start; p < start + kListenCandidateCount; ++p) {
            auto acc = std::make_unique<asio::ip::tcp::acceptor>(rt.io());
            asio::error_code ec;
            acc->open(asio::ip::tcp::v4(), ec);
            if (!ec) acc->bind({asio::ip::address_v4::loopback(), p}, ec);
            if (!ec) acc->listen(1, ec);
            if (ec) break;
            held.push_back(std::move(acc));
        }
    }
    ASSERT_EQ(held.size(), kListenCandidateCount);

    NetEngine all_taken(rt, "dev-a");
    all_taken.ctx()->base_listen_port = base;
    auto st = all_taken.listen();
    ASSERT_FALSE(st);
    auto failed = all_taken.event<ListenFailed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->summary, fmt::format("Failed to listen on TCP ports {}-{}", base, base + 9));
    EXPECT_EQ(failed->detail, fmt::format("TCP port {} is already in use. Another instance or another app is holding "
                                          "it. Stop the conflicting process or choose a different port.",
                                          base + 9));
    EXPECT_EQ(all_taken.port(), 0);

    held.erase(held.begin() + 1, held.end());  // only the base port stays taken
    NetEngine next(rt, "dev-b");
    next.ctx()->base_listen_port = base;
    ASSERT_TRUE(next.listen());
    EXPECT_EQ(next.port(), base + 1);
    auto listening = next.event<Listening>();
    ASSERT_TRUE(listening);
    EXPECT_EQ(listening->port, base + 1);
    EXPECT_TRUE(eventually_logged(fmt::format("TCP server listening on port {}", base + 1)));

    // The port is announced in `Auth`.
    NetEngine dialler(rt, "dev-c");
    ASSERT_TRUE(dialler.listen());
    ASSERT_TRUE(next.dial(dialler));
    auto at = dialler.event<PeerAuthenticated>();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->addr.port, base + 1);
}

TEST_F(PeerSessions, SimultaneousDialsKeepTheConnectionOfTheSmallerDevice) {
    NetEngine small(rt, "abc");
    NetEngine large(rt, "abcd");  // a proper prefix sorts first
    ASSERT_TRUE(small.listen());
    ASSERT_TRUE(large.listen());
    dial_anyway(large, small);
    dial_anyway(small, large);

    // One entry on each side, the connection that "abc" dialled: outbound there, inbound at "abcd";
    // the other connection is gone at both ends (left: one session, its writer, the accept loop).
    auto settled = [&] {
        auto s = small.entry_of("abcd");
        auto l = large.entry_of("abc");
        return small.peer_count() == 1 && large.peer_count() == 1 && s && l && s->outbound && !l->outbound &&
               running_tasks(small) == 3 && running_tasks(large) == 3;
    };
    EXPECT_TRUE(eventually(settled));
}

TEST_F(PeerSessions, ARedialFromThePreferredSideReplacesTheOldConnection) {
    NetEngine a(rt, "dev-a");
    NetEngine z(rt, "dev-z");
    ASSERT_TRUE(connected(a, z));
    const auto old_at_a = a.entry_of("dev-z")->connection_id;
    const auto old_at_z = z.entry_of("dev-a")->connection_id;

    // A second connection dialled by "dev-a".
    dial_anyway(a, z);
    ASSERT_TRUE(a.event<PeerAuthenticated>([&](const auto&) {
        auto entry = a.entry_of("dev-z");
        return entry && entry->connection_id != old_at_a;
    }));
    // The accepting side registers the new connection first, so the old session there finds its entry
    // replaced when the old connection ends.
    EXPECT_TRUE(eventually_logged(
        fmt::format("Ignoring stale disconnect for {} connection_id={}", a.addr().to_string(), old_at_z)));
    EXPECT_FALSE(z.event<PeerDisconnected>({}, 0ms));
    EXPECT_EQ(z.peer_count(), 1u);
    // The dialling side registers it once the new connection's first frame has opened; the end of the
    // old one may reach it before or after that.
    EXPECT_TRUE(eventually([&] {
        return logged(fmt::format("Ignoring stale disconnect for {} connection_id={}", z.addr().to_string(), old_at_a)) ||
               logged("Peer " + z.addr().to_string() + " disconnected");
    }));
    EXPECT_TRUE(eventually([&] { return a.peer_count() == 1 && running_tasks(a) == 3 && running_tasks(z) == 3; }));
}

TEST_F(PeerSessions, MessagesQueuedAtOneEngineArriveAtTheOtherInOrder) {
    NetEngine a(rt, "dev-a");
    NetEngine b(rt, "dev-b");
    ASSERT_TRUE(connected(b, a));
    ASSERT_TRUE(a.incoming());  // the initial screen information
    std::vector<pr::WireMessage> sent = {pr::KeyPress{4}, pr::MouseMove{3, -2}, pr::KeyRelease{4},
                                         pr::ScreenshotRequest{5}};
    for (std::uint32_t i = 0; i < 8; ++i) sent.push_back(pr::ClipFileChunk{1, 2, 3, i, pr::Bytes(16 * 1024, 0x5a)});
    ASSERT_TRUE(rt.run([&]() -> asio::awaitable<Status> {
        for (const auto& m : sent) co_await send_to_peer_queue(a.addr(), b.ctx(), OutboundMessage(m));
        co_return Status{};
    }()));
    for (const auto& m : sent) {
        auto got = a.incoming();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->message, m);
        EXPECT_EQ(got->device_id, "dev-b");
    }
    EXPECT_TRUE(a.event<PeerScreenshotRequest>());
}

TEST_F(PeerSessions, APeerThatStopsSendingIsDroppedAfterTheIdleLimit) {
    auto t = test::test_timeouts();
    t.idle = 150ms;
    t.clipboard_idle = 400ms;
    NetEngine a(rt, "dev-a", "home", std::nullopt, t);
    ASSERT_TRUE(a.listen());
    const Key key = kHomeKey;

    auto quiet = registered_peer(a, "dev-q", 0);
    ASSERT_TRUE(quiet);
    auto registered = a.event<PeerAuthenticated>();
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->addr, quiet->local_addr());  // listen port 0: keyed by the socket address
    EXPECT_TRUE(quiet->closed_by_peer());
    EXPECT_TRUE(logged("Connection to " + quiet->local_addr().to_string() + " became idle after "));
    EXPECT_TRUE(eventually_logged(session_error(quiet->local_addr(), "peer idle timeout")));
    auto gone = a.event<PeerDisconnected>();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->device_id, "dev-q");
    EXPECT_TRUE(eventually_logged("Peer " + quiet->local_addr().to_string() + " disconnected"));

    // Clipboard data stretches the wait, and while it is recent an expiry only logs.
    auto busy = registered_peer(a, "dev-r", 0);
    ASSERT_TRUE(busy);
    ASSERT_TRUE(busy->send(key, pr::ClipFileChunk{1, 2, 3, 0, {1, 2, 3}}));
    EXPECT_TRUE(eventually_logged("Peer " + busy->local_addr().to_string() +
                                  " read timed out after 400ms while clipboard data is active; extending idle wait"));
    EXPECT_FALSE(logged(session_error(busy->local_addr(), "peer idle timeout")));
}

TEST_F(PeerSessions, ChangingThePasswordEndsTheOldSessions) {
    NetEngine a(rt, "dev-a", "home", "one");
    NetEngine b(rt, "dev-b", "home", "one");
    ASSERT_TRUE(connected(b, a));

    // Setting the same identity again changes nothing.
    a.ctx()->identity->set(make_share_identity("home", "one"));
    a.ctx()->identity->set(make_share_identity("home", "two"));
    clear_peer_table(*a.ctx()->peers);
    auto lost = b.event<PeerDisconnected>();
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->addr, a.addr());
    // The old session at `a` ended without an error of its own, before or after the table was cleared.
    EXPECT_TRUE(eventually([&] {
        return logged("Ignoring stale disconnect for " + b.addr().to_string()) ||
               logged("Peer " + b.addr().to_string() + " disconnected");
    }));
    EXPECT_FALSE(logged(session_error(b.addr(), "")));

    // Without clearing the table, the session removes its own entry.
    NetEngine c(rt, "dev-c", "home", "two");
    ASSERT_TRUE(c.listen());
    ASSERT_TRUE(c.dial(a));
    ASSERT_TRUE(a.event<PeerAuthenticated>([](const auto& e) { return e.device_id == "dev-c"; }));
    a.ctx()->identity->set(make_share_identity("home", "three"));
    EXPECT_TRUE(a.event<PeerDisconnected>([](const auto& e) { return e.device_id == "dev-c"; }));
    EXPECT_TRUE(c.event<PeerDisconnected>());
    EXPECT_EQ(a.peer_count(), 0u);
}

TEST_F(PeerSessions, ShutdownEndsSessionsAndTheAcceptLoop) {
    NetEngine a(rt, "dev-a");
    NetEngine b(rt, "dev-b");
    ASSERT_TRUE(connected(b, a));
    raise_cancel_signal(a.ctx()->shutdown);
    EXPECT_TRUE(a.event<PeerDisconnected>());
    EXPECT_TRUE(b.event<PeerDisconnected>());
    EXPECT_TRUE(eventually_logged("TCP accept loop shutting down"));
    EXPECT_FALSE(logged(session_error(b.addr(), "")));
    // The listener is closed: the system refuses the next connection.
    EXPECT_TRUE(eventually([&] { return !FakePeer::dial(a.port()); }));
}

TEST_F(PeerSessions, AClosedIncomingChannelEndsTheSessionQuietly) {
    NetEngine a(rt, "dev-a");
    NetEngine b(rt, "dev-b");
    ASSERT_TRUE(a.listen());
    ASSERT_TRUE(b.listen());
    a.incoming_channel().close();
    ASSERT_TRUE(b.dial(a));
    // The initial screen information cannot be delivered at `a`, which ends its session.
    EXPECT_TRUE(a.event<PeerDisconnected>());
    EXPECT_TRUE(b.event<PeerDisconnected>());
    EXPECT_FALSE(logged(session_error(b.addr(), "")));
}

TEST_F(PeerSessions, OnlyABoundedNumberOfConnectionsMayBeUnauthenticated) {
    NetEngine a(rt, "dev-a");
    a.ctx()->max_unauthenticated = 2;
    ASSERT_TRUE(a.listen());
    auto first = FakePeer::dial(a.port());
    auto second = FakePeer::dial(a.port());
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->hello() && second->hello());  // both get their hello answered
    auto third = FakePeer::dial(a.port());
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->closed_by_peer());
    EXPECT_TRUE(logged("Rejected peer " + third->local_addr().to_string() +
                       " because too many connections are still authenticating"));

    // An authenticated connection frees its place.
    const protocol::WireMessage auth = pr::Auth{"home", kHomeKey, "dev-f", "f", 0, 0};
    ASSERT_TRUE(first->send(protocol_label_hash(), auth));
    ASSERT_TRUE(first->receive(protocol_label_hash()));
    ASSERT_TRUE(a.event<PeerAuthenticated>());
    auto fourth = FakePeer::dial(a.port());
    ASSERT_TRUE(fourth);
    EXPECT_TRUE(fourth->hello());
}

// A host that holds connections open without a word: only its own few places are taken, and another
// host authenticates at once, long before the silent ones would time out.
TEST_F(PeerSessions, OneAddressCannotTakeEveryUnauthenticatedPlace) {
    auto timeouts = test::test_timeouts();
    timeouts.hello = 60s;
    NetEngine a(rt, "dev-a", "home", std::nullopt, timeouts);
    ASSERT_TRUE(a.listen());
    std::vector<FakePeer> silent;
    for (int i = 0; i < 200; ++i) {
        auto p = FakePeer::dial(a.port(), 5s, {127, 0, 0, 2});
        ASSERT_TRUE(p) << i;
        silent.push_back(std::move(*p));
    }
    EXPECT_TRUE(eventually([&] {
        return log.count("because too many connections from its address are still authenticating") ==
               200 - kMaxUnauthenticatedPerAddress;
    }));
    EXPECT_EQ(a.ctx()->unauthenticated.from(silent.front().local_addr()), kMaxUnauthenticatedPerAddress);

    auto other = FakePeer::dial(a.port(), 5s, {127, 0, 0, 3});
    ASSERT_TRUE(other);
    auto reply = other->authenticate("dev-f", "home", kHomeKey, 0);
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_TRUE(pr::holds<pr::AuthOk>(*reply));
}

// A host that opens connection after connection with a bad hello: the first failure of each kind is
// logged as ever, the repeats within the interval only counted.
TEST_F(PeerSessions, AFloodOfBadHellosFromOneAddressWritesABoundedNumberOfLines) {
    NetEngine a(rt, "dev-a");
    ASSERT_TRUE(a.listen());
    const std::vector<std::uint8_t> junk(16, 0x5A);
    for (int i = 0; i < 100; ++i) {
        auto p = FakePeer::dial(a.port(), 5s, {127, 0, 0, 2});
        ASSERT_TRUE(p) << i;
        ASSERT_TRUE(p->send_raw(junk));
        EXPECT_TRUE(p->closed_by_peer()) << i;
    }
    EXPECT_TRUE(eventually([&] { return a.ctx()->unauthenticated.total() == 0; }));
    std::size_t warnings = 0;
    for (const auto& r : log.records()) {
        if (r.level >= logging::Level::Warn && r.message.find("127.0.0.2") != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 2u) << "one hello line and one session error line";
    EXPECT_EQ(a.ctx()->handshake_log->size(), 2u);

    // Another address is logged on its own.
    auto p = FakePeer::dial(a.port(), 5s, {127, 0, 0, 3});
    ASSERT_TRUE(p && p->send_raw(junk));
    EXPECT_TRUE(p->closed_by_peer());
    EXPECT_TRUE(eventually([&] { return logged("[net:handshake] frame hello failed role=server addr=127.0.0.3"); }));
}

// An engine with one hand-driven peer registered, which announced port 19877.
struct WithFakePeer : PeerSessions {
    NetEngine a{rt, "dev-a"};
    std::optional<FakePeer> peer;
    const Key key = kHomeKey;
    const SocketAddr key_addr = SocketAddr::v4({127, 0, 0, 1}, 19877);
    void SetUp() override {
        ASSERT_TRUE(a.listen());
        peer = registered_peer(a, "dev-p", 19877);
        ASSERT_TRUE(peer);
    }
};

TEST_F(WithFakePeer, ReceivedMessagesBecomeEventsAndIncomingMessages) {
    EXPECT_EQ(a.event<PeerAuthenticated>()->addr, key_addr);

    ASSERT_TRUE(peer->send(key, pr::Heartbeat{}));
    ASSERT_TRUE(peer->send(key, pr::ScreenshotRequest{77}));
    auto shot = a.event<PeerScreenshotRequest>();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->request_id, 77u);
    EXPECT_EQ(shot->device_id, "dev-p");
    // The heartbeat was discarded: the first delivery is the screenshot request.
    auto first = a.incoming();
    ASSERT_TRUE(first);
    EXPECT_TRUE(pr::holds<pr::ScreenshotRequest>(first->message));
    EXPECT_EQ(first->frame, 2u);  // after `Auth` and the heartbeat
    EXPECT_EQ(first->addr, key_addr);

    // Large incoming offers mark their batch and files; one of exactly 512 KiB does not.
    auto offer = [](std::uint64_t batch, std::uint64_t size) {
        pr::ClipFilesOffer o;
        o.batch_id = batch;
        o.files.push_back(pr::ClipFileEntry{10 + batch, pr::ClipFileKind::File, std::nullopt, "a", "a", size / 2, 0});
        o.files.push_back(pr::ClipFileEntry{20 + batch, pr::ClipFileKind::File, std::nullopt, "b", "b", size - size / 2, 0});
        return o;
    };
    ASSERT_TRUE(peer->send(key, offer(1, 524288)));
    ASSERT_TRUE(peer->send(key, offer(2, 524289)));
    ASSERT_TRUE(a.incoming() && a.incoming());
    auto entry = a.entry_of("dev-p");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->batch_ids, (std::unordered_set<std::uint64_t>{2}));
    EXPECT_EQ(entry->file_ids, (std::unordered_set<std::uint64_t>{12, 22}));
    EXPECT_TRUE(logged("[net:qos] incoming batch=2 marked as low-priority clipboard transfer total_size=524289 files=2"));

    ASSERT_TRUE(peer->send(key, pr::ScreenLayout{5, 9, {}, {}, {}}));
    auto layout = a.event<PeerScreenLayout>();
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->layout_version, 5u);
    EXPECT_TRUE(logged("[net:layout] recv from=127.0.0.1:19877 peer_device=dev-p origin_device=dev-p source=9 "
                       "version=5 screens=0 deleted=0 recent=0"));
}

TEST_F(WithFakePeer, RoutedEnvelopesAreDeliveredOnceAsFromTheirOrigin) {
    const auto via = key_addr;
    const auto origin_addr = SocketAddr::v4({10, 0, 0, 9}, 19877);

    auto envelope = [](std::string origin, std::uint64_t seq, std::optional<SocketAddr> addr,
                       std::optional<std::string> target, const pr::WireMessage& payload) {
        return pr::Routed{std::move(origin), seq, addr, 16, std::move(target), pr::message_encode(payload)};
    };
    struct Case {
        pr::Routed envelope;
        std::optional<SocketAddr> delivered_from;  // none: dropped
    };
    const std::vector<Case> cases = {
        {envelope("dev-b", 1, origin_addr, "dev-a", pr::KeyPress{4}), origin_addr},
        {envelope("dev-b", 1, origin_addr, "dev-a", pr::KeyPress{4}), std::nullopt},  // repeat
        {envelope("dev-a", 2, std::nullopt, std::nullopt, pr::ScreenshotRequest{1}), std::nullopt},  // own origin
        {envelope("dev-b", 3, std::nullopt, "dev-z", pr::KeyPress{5}), std::nullopt},  // for another device
        {envelope("dev-b", 4, std::nullopt, std::nullopt, pr::KeyPress{6}), std::nullopt},  // may not be flooded
        {envelope("dev-b", 5, std::nullopt, std::nullopt, pr::ScreenshotRequest{9}), via},
    };
    for (const auto& c : cases) ASSERT_TRUE(peer->send(key, c.envelope));
    for (const auto& c : cases) {
        if (!c.delivered_from) continue;
        auto m = a.incoming();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->device_id, "dev-b");
        EXPECT_EQ(m->addr, *c.delivered_from);
        EXPECT_EQ(m->message, pr::message_decode(c.envelope.payload));
    }
    auto shot = a.event<PeerScreenshotRequest>();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->device_id, "dev-b");
    EXPECT_EQ(shot->addr, via);
    EXPECT_TRUE(logged("[net:route] dropping non-relayable broadcast route origin=dev-b seq=4 msg=KeyPress"));
    EXPECT_FALSE(a.incoming(0ms));
}

TEST_F(WithFakePeer, BulkConnectionsAreVerifiedAndHandedOver) {
    struct Case {
        pr::BulkAuth auth;
        const char* error;  // none: accepted
    };
    const Case cases[] = {
        {{"home", credential_hash("home", "x"), "dev-p"}, "bulk auth failed"},
        {{"office", kHomeKey, "dev-p"}, "bulk auth failed"},
        {{"home", kHomeKey, "dev-a"}, "refusing self bulk connection"},
        {{"home", kHomeKey, "dev-q"}, "primary peer missing for accepted bulk channel"},
        {{"home", kHomeKey, "dev-p"}, nullptr},
    };
    for (const auto& c : cases) {
        // Each case is written as the first failure of its kind from this address; repeats within the
        // interval would only be counted.
        a.ctx()->handshake_log->forget();
        auto bulk = FakePeer::dial(a.port());
        ASSERT_TRUE(bulk && bulk->hello());
        ASSERT_TRUE(bulk->send(protocol_label_hash(), c.auth));
        if (c.error) {
            // Nothing is sent back; the connection just closes.
            EXPECT_FALSE(bulk->receive(protocol_label_hash()));
            EXPECT_TRUE(eventually_logged(session_error(bulk->local_addr(), c.error))) << c.error;
            continue;
        }
        auto ok = bulk->receive(protocol_label_hash());
        ASSERT_TRUE(ok);
        EXPECT_EQ(*ok, pr::WireMessage(pr::BulkAuthOk{"dev-a", "home"}));
        EXPECT_TRUE(eventually_logged("accepted clipboard channel from " + bulk->local_addr().to_string() +
                                      " for primary " + key_addr.to_string()));
        auto entry = a.entry_of("dev-p");
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->bulk_sender.has_value());
    }
    EXPECT_EQ(a.peer_count(), 1u);  // a bulk connection never gets an entry of its own
}

}  // namespace
}  // namespace korvane::net
