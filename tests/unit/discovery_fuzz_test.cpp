// Seeded mutation fuzzing of the discovery datagram opener: whatever a host on the LAN sends to the
// discovery port, opening ends without a crash and keeps its allocations proportional to the datagram;
// what opens under the share's key is only ever a Discovery announcement.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "counted_allocation.hpp"
#include "discovery/discovery.hpp"
#include "fuzz_mutation.hpp"
#include "net/frame.hpp"

namespace korvane::discovery {
namespace {

using test::allocation_bound;
using test::FuzzBytes;

const crypto::Key kKey = net::credential_hash("home", std::nullopt);

std::vector<FuzzBytes> plaintext_corpus() {
    const std::vector<protocol::WireMessage> seeds = {
        protocol::Discovery{"home", "dev", SocketAddr::v4({10, 0, 0, 2}, 19877), {19877, 19878, 19879}},
        protocol::Discovery{"home", "dev", SocketAddr::v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1), {}},
        protocol::Auth{"home", {}, "dev", "box", 3, 19877},
        protocol::Heartbeat{},
    };
    std::vector<FuzzBytes> corpus;
    for (const auto& m : seeds) corpus.push_back(protocol::message_encode(m));
    return corpus;
}

// A datagram of the share carrying `plain` (a fresh nonce each time).
FuzzBytes sealed(const FuzzBytes& plain) {
    crypto::Nonce nonce{};
    EXPECT_TRUE(crypto::random_bytes(nonce));
    FuzzBytes datagram(nonce.begin(), nonce.end());
    const auto out = crypto::aead_seal(kKey, nonce, plain);
    EXPECT_TRUE(out);
    if (out) datagram.insert(datagram.end(), out->begin(), out->end());
    return datagram;
}

TEST(DiscoveryFuzz, MutatedAnnouncementsOfTheShareOpenSafely) {
    // What a member of the share could send: any plaintext, properly sealed.
    const auto corpus = plaintext_corpus();
    const FuzzBytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    std::mt19937_64 rng(0x4B565249);
    std::size_t accepted = 0;
    for (int i = 0; i < 30'000; ++i) {
        const FuzzBytes datagram = sealed(test::mutate(corpus, rng, huge));
        const auto [announced, allocated] = test::counted([&] { return open_discovery_datagram(kKey, datagram); });
        ASSERT_LE(allocated, allocation_bound(datagram.size())) << "input " << i;
        if (!announced) continue;
        ++accepted;
        ASSERT_LE(announced->ports.size(), datagram.size());
        (void)discovery_candidates(*announced, SocketAddr::v4({10, 0, 0, 3}, 40000), std::nullopt);
    }
    EXPECT_GT(accepted, 1000u);
}

TEST(DiscoveryFuzz, MutatedDatagramsFromStrangersOpenSafely) {
    // What anyone could send: damaged copies of real datagrams and random bytes.
    std::vector<FuzzBytes> corpus;
    for (const auto& plain : plaintext_corpus()) corpus.push_back(sealed(plain));
    const FuzzBytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 30'000; ++i) {
        FuzzBytes datagram = test::mutate(corpus, rng, huge);
        if (i % 4 == 0) {
            datagram.resize(rng() % 64);
            for (auto& b : datagram) b = static_cast<std::uint8_t>(rng());
        }
        const auto [announced, allocated] = test::counted([&] { return open_discovery_datagram(kKey, datagram); });
        ASSERT_LE(allocated, allocation_bound(datagram.size())) << "input " << i;
        if (announced) {
            // Only an untouched datagram opens; it must be one of the announcements.
            ASSERT_TRUE(std::find(corpus.begin(), corpus.end(), datagram) != corpus.end()) << "input " << i;
        }
    }
}

}  // namespace
}  // namespace korvane::discovery
