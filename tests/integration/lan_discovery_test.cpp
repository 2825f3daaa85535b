// Discovery between networking engines in one process: each engine listens on 127.0.0.1, and each
// discovery socket announces to the other engines' discovery ports on 127.0.0.1 only.
#include <gtest/gtest.h>

#include "discovery/discovery.hpp"
#include "discovery_fixtures.hpp"
#include "net_engines.hpp"
#include "test_env.hpp"

namespace korvane::discovery {
namespace {

using namespace std::chrono_literals;
using test::NetEngine;
using test::NetRuntime;

// One machine: its engine, its known peers and its discovery, bound to its own loopback port.
struct Machine {
    NetEngine engine;
    std::shared_ptr<discovery::KnownPeerList> known = std::make_shared<discovery::KnownPeerList>();
    std::uint16_t udp_port = test::free_udp_port();
    std::unique_ptr<Discovery> discovery;

    Machine(NetRuntime& rt, std::string device, std::string share) : engine(rt, std::move(device), std::move(share)) {
        EXPECT_TRUE(engine.listen());
    }
    void start_discovery(NetRuntime& rt, std::vector<SocketAddr> destinations) {
        discovery = std::make_unique<Discovery>(engine.ctx(), engine.device_id(), known,
                                                runtime_discovery_links(rt.handle(), engine.ctx()),
                                                test::loopback_discovery_network(udp_port, std::move(destinations)),
                                                system_clock(), [] { return std::optional<Ipv4>(kLoopbackIpv4); });
    }
};

TEST(LanDiscovery, CoresOfOneShareFindEachOtherAndOtherSharesStayApart) {
    NetRuntime rt;
    std::atomic<bool> running{true};
    test::LogRecorder log;
    std::vector<std::unique_ptr<Machine>> machines;
    machines.push_back(std::make_unique<Machine>(rt, "dev-a", "home"));
    machines.push_back(std::make_unique<Machine>(rt, "dev-b", "home"));
    machines.push_back(std::make_unique<Machine>(rt, "dev-c", "work"));
    std::vector<SocketAddr> everyone;
    for (auto& m : machines) everyone.push_back(SocketAddr::v4(kLoopbackIpv4, m->udp_port));
    for (auto& m : machines) m->start_discovery(rt, everyone);

    auto& a = machines[0]->engine;
    auto& b = machines[1]->engine;
    auto& c = machines[2]->engine;
    ASSERT_TRUE(test::eventually([&] {
        for (auto& m : machines) m->discovery->run_pass(running);
        return a.peer_count() == 1 && b.peer_count() == 1;
    }));
    EXPECT_TRUE(a.entry_of("dev-b"));
    EXPECT_TRUE(b.entry_of("dev-a"));
    for (int i = 0; i < 3; ++i) {
        for (auto& m : machines) m->discovery->run_pass(running);
    }
    EXPECT_EQ(c.peer_count(), 0u);
    EXPECT_FALSE(a.entry_of("dev-c"));
    EXPECT_FALSE(log.contains("Discovered peer dev-c"));
    EXPECT_TRUE(log.contains("Announced on LAN: group=work"));
}

// A machine of the layout that is never heard: the first pass with a socket redials it, with the
// context's share or, when a credential is remembered for it, with that credential's share.
TEST(LanDiscovery, KnownPeersAreRedialledWithoutAnyAnnouncement) {
    struct Case {
        const char* own_share;
        bool with_credential;
    };
    for (const auto& c : {Case{"home", false}, Case{"work", true}}) {
        NetRuntime rt;
        std::atomic<bool> running{true};
        Machine a(rt, "dev-a", c.own_share);
        Machine b(rt, "dev-b", "home");
        a.start_discovery(rt, {});
        std::optional<config::PeerCredential> credential;
        if (c.with_credential) credential = config::PeerCredential{b.engine.addr(), "dev-b", "b", "home", ""};
        a.known->peers = {{b.engine.addr(), std::string("dev-b"), credential}};
        a.discovery->run_pass(running);
        EXPECT_TRUE(test::eventually([&] { return a.engine.peer_count() == 1 && b.engine.peer_count() == 1; }))
            << c.own_share;
    }
}

}  // namespace
}  // namespace korvane::discovery
