// The session's rules that need no connection: the direction policy, registration and teardown in
// the PeerTable, key addresses, the listener's candidate ports and failure texts, error kinds.
#include <gtest/gtest.h>

#include <cerrno>

#include "net/connect.hpp"
#include "net/io_error.hpp"
#include "net/listener.hpp"
#include "net/session.hpp"
#include "net_test_support.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;

TEST(DirectionPolicy, TheSideWithTheSmallerDeviceIdDialsThePreferredConnection) {
    struct Case {
        const char* own;
        const char* peer;
        bool outbound;
        bool preferred;
    };
    const Case cases[] = {
        {"abc", "abd", true, true},   {"abc", "abd", false, false}, {"abd", "abc", true, false},
        {"abd", "abc", false, true},  {"abc", "abcd", true, true},  // a proper prefix is the smaller
        {"abcd", "abc", false, true}, {"B", "a", true, true},       // byte-wise: upper case sorts first
        {"\xc3\xa9", "z", false, true},                              // bytes compare unsigned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connection_preferred(c.own, c.peer, c.outbound), c.preferred) << c.own << " " << c.peer;
    }
}

TEST(PeerKeyAddress, TheAnnouncedPortReplacesTheSourcePort) {
    const auto v4 = SocketAddr::v4({10, 0, 0, 5}, 51234);
    EXPECT_EQ(peer_key_address(v4, 19877), SocketAddr::v4({10, 0, 0, 5}, 19877));
    EXPECT_EQ(peer_key_address(v4, 0), v4);
    auto v6 = SocketAddr::v6({0xfe, 0x80, 15, 1}, 40000, 3);
    v6.flowinfo = 7;
    const auto key = peer_key_address(v6, 19878);
    EXPECT_EQ(key.port, 19878);
    EXPECT_EQ(key.scope_id, 0u);
    EXPECT_EQ(key.flowinfo, 0u);
    EXPECT_EQ(key.ip, v6.ip);
}

struct Registration : ::testing::Test {
    PeerTable table;
    std::vector<OutboundReceiver> queues;
    CancelSender share = new_cancel_signal().first;
    CancelReceiver watch = share.subscribe();

    PeerEntry entry(const std::string& device, bool outbound, std::uint64_t id) {
        auto [tx, rx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
        queues.push_back(std::move(rx));
        PeerEntry e;
        e.device_id = device;
        e.sender = std::move(tx);
        e.outbound = outbound;
        e.connection_id = id;
        return e;
    }
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> out;
        for (auto& [k, e] : table.entries) out.push_back(e.connection_id);
        std::sort(out.begin(), out.end());
        return out;
    }
};

const SocketAddr kAddrA = SocketAddr::v4({10, 0, 0, 1}, 19877);
const SocketAddr kAddrB = SocketAddr::v4({10, 0, 0, 2}, 19877);

TEST_F(Registration, DirectionPolicyAndReplacement) {
    // Own id "m": connections to "z" are preferred when dialled here, to "a" when accepted here.
    struct Step {
        SocketAddr key;
        const char* device;
        bool outbound;
        bool accepted;
        std::vector<std::uint64_t> ids_after;
    };
    const std::vector<Step> steps = {
        {kAddrA, "z", false, true, {1}},     // not preferred, but nothing better is registered
        {kAddrA, "z", true, true, {2}},      // preferred: replaces it
        {kAddrB, "z", false, false, {2}},    // not preferred against a preferred one: suppressed
        {kAddrB, "z", true, true, {4}},      // a second preferred one, under another key, replaces it
        {kAddrB, "a", false, true, {5}},     // another device under the same key replaces the entry
    };
    std::uint64_t id = 0;
    for (const auto& s : steps) {
        auto st = register_peer_entry(table, "m", s.key, entry(s.device, s.outbound, ++id), watch);
        EXPECT_EQ(st.has_value(), s.accepted) << id;
        if (!st) {
            EXPECT_EQ(st.error().text, "duplicate peer connection suppressed by direction policy");
            EXPECT_EQ(io_kind(st.error()), IoKind::ConnectionAborted);
        }
        EXPECT_EQ(ids(), s.ids_after) << id;
    }
}

TEST_F(Registration, TeardownRemovesOnlyItsOwnEntry) {
    ASSERT_TRUE(register_peer_entry(table, "m", kAddrA, entry("z", true, 7), watch));
    EXPECT_FALSE(remove_own_peer_entry(table, kAddrA, "z", 6));
    EXPECT_FALSE(remove_own_peer_entry(table, kAddrA, "y", 7));
    EXPECT_FALSE(remove_own_peer_entry(table, kAddrB, "z", 7));
    EXPECT_TRUE(remove_own_peer_entry(table, kAddrA, "z", 7));
    EXPECT_TRUE(table.entries.empty());
}

TEST_F(Registration, NothingIsRegisteredOnceTheShareChanged) {
    raise_cancel_signal(share);
    auto st = register_peer_entry(table, "m", kAddrA, entry("z", true, 1), watch);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "share name or password changed");
    EXPECT_TRUE(table.entries.empty());
}

TEST_F(Registration, ClearingDropsTheQueueSenders) {
    ASSERT_TRUE(register_peer_entry(table, "m", kAddrA, entry("z", true, 1), watch));
    EXPECT_TRUE(peer_table_contains(table, kAddrA));
    EXPECT_EQ(peer_table_count(table), 1u);
    clear_peer_table(table);
    EXPECT_FALSE(peer_table_contains(table, kAddrA));
    EXPECT_EQ(queues.back().try_receive().status, OutboundReceiver::TryStatus::Closed);
}

TEST(ShareIdentityCell, OnlyAChangeOfNameOrKeyRaisesTheWatch) {
    ShareIdentityCell cell;
    cell.set(make_share_identity("home", std::string("pw")));
    auto watch = cell.watch();
    cell.set(make_share_identity("home", std::string("pw")));
    EXPECT_FALSE(watch.raised());
    cell.set(make_share_identity("home", std::string("other")));
    EXPECT_TRUE(watch.raised());
    auto [identity, next] = cell.get_watched();
    EXPECT_EQ(identity.password, "other");
    EXPECT_FALSE(next.raised());
    cell.set(make_share_identity("office", std::string("other")));
    EXPECT_TRUE(next.raised());
}

TEST(PendingAuthSlot, TheLimitIsHeldUntilReleased) {
    asio::io_context io;
    auto ctx = test::net_context(io, "me", "host", make_share_identity("home", std::nullopt));
    ctx->max_unauthenticated = 2;
    const auto from = SocketAddr::v4({10, 0, 0, 1}, 40000);
    auto a = PendingAuthSlot::try_acquire(ctx, from);
    auto b = PendingAuthSlot::try_acquire(ctx, SocketAddr::v4({10, 0, 0, 2}, 40000));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(PendingAuthSlot::try_acquire(ctx, SocketAddr::v4({10, 0, 0, 3}, 40000)));
    a->release();
    a->release();  // once only
    EXPECT_EQ(ctx->unauthenticated.total(), 1u);
    EXPECT_TRUE(PendingAuthSlot::try_acquire(ctx, from));  // released again at once
    b.reset();
    EXPECT_EQ(ctx->unauthenticated.total(), 0u);
}

TEST(PendingAuthSlot, OneAddressGetsOnlyAFewOfThePlaces) {
    asio::io_context io;
    auto ctx = test::net_context(io, "me", "host", make_share_identity("home", std::nullopt));
    std::vector<PendingAuthSlot> held;
    for (std::uint16_t port = 1; port <= 10; ++port) {
        // Another port is the same host.
        if (auto s = PendingAuthSlot::try_acquire(ctx, SocketAddr::v4({10, 0, 0, 1}, port))) held.push_back(std::move(*s));
    }
    EXPECT_EQ(held.size(), kMaxUnauthenticatedPerAddress);
    EXPECT_EQ(ctx->unauthenticated.from(SocketAddr::v4({10, 0, 0, 1}, 9)), kMaxUnauthenticatedPerAddress);
    EXPECT_TRUE(PendingAuthSlot::try_acquire(ctx, SocketAddr::v4({10, 0, 0, 2}, 1))) << "another host still gets in";
    held.pop_back();
    EXPECT_TRUE(PendingAuthSlot::try_acquire(ctx, SocketAddr::v4({10, 0, 0, 1}, 11))) << "a released place is free again";
}

TEST(HandshakeLogThrottle, OneLinePerAddressAndKindInEachIntervalWithTheCountLeftOut) {
    ManualClock clock;
    HandshakeLogThrottle throttle(clock);
    const auto a = SocketAddr::v4({10, 0, 0, 1}, 40000);
    const auto a_again = SocketAddr::v4({10, 0, 0, 1}, 40001);
    const auto b = SocketAddr::v4({10, 0, 0, 2}, 40000);
    EXPECT_EQ(throttle.admit(a, "hello failed"), 0u) << "the first is written";
    EXPECT_EQ(throttle.admit(a_again, "hello failed"), std::nullopt) << "another port is the same host";
    EXPECT_EQ(throttle.admit(a, "hello failed"), std::nullopt);
    EXPECT_EQ(throttle.admit(a, "auth timeout"), 0u) << "the first of another kind is written";
    EXPECT_EQ(throttle.admit(b, "hello failed"), 0u) << "another host is its own";
    clock.advance(HandshakeLogThrottle::kInterval - 1ms);
    EXPECT_EQ(throttle.admit(a, "hello failed"), std::nullopt);
    clock.advance(1ms);
    EXPECT_EQ(throttle.admit(a, "hello failed"), 3u) << "after the interval, with the count left out";
    EXPECT_EQ(throttle.admit(a, "hello failed"), std::nullopt);
    EXPECT_EQ(suppressed_suffix(3), " suppressed=3");
    EXPECT_EQ(suppressed_suffix(0), "");

    // A flood from many addresses keeps the memory bounded.
    for (std::uint32_t i = 0; i < HandshakeLogThrottle::kMaxEntries + 10; ++i) {
        throttle.admit(SocketAddr::v4({11, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8),
                                       static_cast<std::uint8_t>(i)}, 1),
                       "hello failed");
    }
    EXPECT_EQ(throttle.size(), HandshakeLogThrottle::kMaxEntries);
}

TEST(ListenCandidates, TenPortsFromTheBaseAndFewerAtTheTop) {
    EXPECT_EQ(listen_candidate_ports(19877),
              (std::vector<std::uint16_t>{19877, 19878, 19879, 19880, 19881, 19882, 19883, 19884, 19885, 19886}));
    EXPECT_EQ(listen_candidate_ports(0), (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(listen_candidate_ports(65533), (std::vector<std::uint16_t>{65533, 65534, 65535}));
}

TEST(ListenFailureTexts, SummaryByCandidatesAndDetailByErrorKind) {
    const std::vector<std::uint16_t> range{19877, 19878, 19879, 19880, 19881, 19882, 19883, 19884, 19885, 19886};
    struct Case {
        std::vector<std::uint16_t> candidates;
        Error error;
        std::uint16_t port;
        std::string summary;
        std::string detail;
    };
    const Case cases[] = {
        {range, Error("Address already in use", EADDRINUSE), 19886, "Failed to listen on TCP ports 19877-19886",
         "TCP port 19886 is already in use. Another instance or another app is holding it. Stop the conflicting "
         "process or choose a different port."},
        {{19877}, Error("Permission denied", EACCES), 19877, "Failed to listen on TCP port 19877",
         "The system denied access to TCP port 19877. This can happen because of firewall policy, endpoint security "
         "software, or missing permission."},
        {{}, io_error(IoKind::AddrNotAvailable, "no ports to bind"), 19877, "Failed to listen on TCP port",
         "Check local firewall, VPN, and whether the network stack is healthy. (no ports to bind)"},
    };
    for (const auto& c : cases) {
        auto t = listen_failure_texts(c.candidates, c.error, c.port);
        EXPECT_EQ(t.summary, c.summary);
        EXPECT_EQ(t.detail, c.detail);
    }
}

TEST(SessionErrors, TheSuppressedDuplicateIsLoggedQuietly) {
    test::LogRecorder log;
    const auto addr = SocketAddr::v4({10, 0, 0, 1}, 40000);
    log_session_error(addr, io_error(IoKind::ConnectionAborted, "duplicate peer connection suppressed by direction policy"));
    log_session_error(addr, Error("duplicate peer connection suppressed by direction policy"));  // no kind
    log_session_error(addr, io_error(IoKind::TimedOut, "auth timeout"));
    auto records = log.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, logging::Level::Debug);
    EXPECT_EQ(records[0].message,
              "Peer 10.0.0.1:40000 duplicate connection suppressed: duplicate peer connection suppressed by direction "
              "policy");
    EXPECT_EQ(records[1].level, logging::Level::Warn);
    EXPECT_EQ(records[2].message, "Peer 10.0.0.1:40000 error: auth timeout");
    EXPECT_EQ(records[2].target, "korvane::net");
}

TEST(IoKinds, SystemErrorsAndOwnErrorsSortAlike) {
    EXPECT_EQ(io_kind(Error("x", EADDRINUSE)), IoKind::AddrInUse);
    EXPECT_EQ(io_kind(Error("x", EPERM)), IoKind::PermissionDenied);
    EXPECT_EQ(io_kind(Error("x")), IoKind::Other);
    for (auto k : {IoKind::TimedOut, IoKind::InvalidData, IoKind::PermissionDenied, IoKind::ConnectionAborted,
                   IoKind::NotConnected, IoKind::AddrNotAvailable, IoKind::AddrInUse, IoKind::Other}) {
        EXPECT_EQ(io_kind(io_error(k, "t")), k);
    }
}

TEST(BlockingEntryPoints, RunOnTheRuntimeFromPlainThreadsAndAbortOnItsOwn) {
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    std::thread worker([&] { io.run(); });
    auto ok = run_blocking(io.get_executor(), []() -> asio::awaitable<Status> { co_return fail("from the runtime"); }());
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().text, "from the runtime");
    guard.reset();
    worker.join();

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            asio::io_context own;
            asio::co_spawn(own, [&]() -> asio::awaitable<void> {
                (void)run_blocking(own.get_executor(), []() -> asio::awaitable<Status> { co_return Status{}; }());
                co_return;
            }, asio::detached);
            own.run();
        },
        "");
}

}  // namespace
}  // namespace korvane::net
