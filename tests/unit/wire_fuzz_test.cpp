// Seeded mutation fuzzing of the message decoder: whatever a peer sends, decoding ends without a crash,
// keeps its allocations proportional to the input, and what it accepts encodes back to itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>

#include "protocol/traffic.hpp"
#include "protocol/wire_message.hpp"
#include "protocol/wire_texts.hpp"

namespace {
// Bytes requested from operator new on this thread while counting is on.
thread_local bool g_counting = false;
thread_local std::size_t g_allocated = 0;
}  // namespace

__attribute__((noinline)) void* operator new(std::size_t n) {
    if (g_counting) g_allocated += n;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace korvane::protocol {
namespace {

// A decoded message may hold several times its encoded size in memory (a one-byte empty text becomes a
// string object); the bound is that factor, not the counts the input claims.
constexpr std::size_t kAllocFactor = 64;
constexpr std::size_t kAllocSlack = 1024;

struct Decoded {
    std::optional<WireMessage> message;
    std::size_t allocated;
};

Decoded counted_decode(ByteSpan in) {
    g_allocated = 0;
    g_counting = true;
    auto m = message_decode(in);
    g_counting = false;
    return {std::move(m), g_allocated};
}

std::vector<Bytes> seed_corpus() {
    LayoutScreen s;
    s.id = ScreenOwnerPeer{"peer", SocketAddr::v4({10, 0, 0, 9}, 19877)};
    s.device_id = "dev";
    s.label = "Desk";
    const std::vector<WireMessage> seeds = {
        Discovery{"share", "dev", SocketAddr::v4({10, 0, 0, 2}, 19877), {19877, 19878, 19879}},
        Auth{"share", {}, "dev", "box", 3, 19877},
        Routed{"o", 99, SocketAddr::v4({127, 0, 0, 1}, 7), 16, "t", message_encode(KeyPress{4})},
        Routed{"o", 1, std::nullopt, 16, std::nullopt,
               message_encode(Routed{"p", 2, std::nullopt, 15, std::nullopt, message_encode(MouseMove{1, -1})})},
        MouseMove{-300, 4000},
        InputFocus{"dev", "src", 10, -10},
        ClipText{"clipboard \xc3\xa9 text"},
        ClipFileChunk{1, 2, 3, 4, Bytes(40, 0x55)},
        ClipFileList{{"a", "", "c"}},
        ClipFilesOffer{7, {ClipFileEntry{1, ClipFileKind::Directory, std::nullopt, "d", "d", 0, 0},
                           ClipFileEntry{2, ClipFileKind::File, 1, "f", "d/f", 300, 9}},
                       true},
        ClipFilesRequestRange{1, 2, 3, 4, 1ULL << 40, 16384},
        ClipImageOffer{5, {1, 2, 3}},
        ScreenLayout{1ULL << 50, 77, {s, s}, {s}, {s}},
        InputDevices{{InputDeviceInfo{"k", "Keys", InputDeviceKind::Keyboard, true},
                      InputDeviceInfo{"m", "Mouse", InputDeviceKind::Mouse, false}}},
        InputDeviceSharing{"o", "k", true, 5, 6},
        Heartbeat{},
        ScreenshotRequest{123456789},
    };
    std::vector<Bytes> corpus;
    for (const auto& m : seeds) corpus.push_back(message_encode(m));
    return corpus;
}

Bytes mutate(const std::vector<Bytes>& corpus, std::mt19937_64& rng) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    Bytes b = corpus[pick(corpus.size())];
    static constexpr std::uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x04, 0x06, 0x7F, 0x80, 0xFF, 0x28, 0x14};
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        switch (rng() % 8) {
            case 0:
                if (!b.empty()) b[pick(b.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                if (!b.empty()) b[pick(b.size())] = kInteresting[pick(std::size(kInteresting))];
                break;
            case 2: {
                const std::size_t at = pick(b.size() + 1);
                const std::size_t n = 1 + pick(6);
                for (std::size_t k = 0; k < n; ++k)
                    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
                break;
            }
            case 3:
                if (!b.empty()) {
                    const std::size_t at = pick(b.size());
                    const std::size_t n = std::min(b.size() - at, 1 + pick(8));
                    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
                }
                break;
            case 4:
                b.resize(pick(b.size() + 1));
                break;
            case 5:  // a huge varint somewhere
                if (!b.empty()) {
                    const std::size_t at = pick(b.size());
                    const Bytes big = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
                    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), big.begin(), big.end());
                }
                break;
            case 6: {  // splice the tail of another seed
                const Bytes& other = corpus[pick(corpus.size())];
                const std::size_t from = pick(other.size());
                b.resize(pick(b.size() + 1));
                b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
                break;
            }
            default:
                if (!b.empty()) b[0] = static_cast<std::uint8_t>(rng());
        }
    }
    return b;
}

TEST(WireFuzz, MutatedInputsDecodeSafely) {
    const auto corpus = seed_corpus();
    std::mt19937_64 rng(0x4B565249);
    std::size_t accepted = 0;
    for (int i = 0; i < 100'000; ++i) {
        const Bytes input = mutate(corpus, rng);
        const auto [message, allocated] = counted_decode(input);
        ASSERT_LE(allocated, kAllocFactor * input.size() + kAllocSlack) << "input " << i;
        if (!message) continue;
        ++accepted;
        const Bytes again = message_encode(*message);
        ASSERT_EQ(message_decode(again), message) << "input " << i;
        ASSERT_LE(again.size(), input.size() + 1) << "input " << i;  // +1: an absent InputFocus source
        (void)traffic_class(*message);
        (void)is_bulk_transfer_message(*message);
        (void)routed_payload_message(*message);
        if (i % 16 == 0) {
            (void)format_wire_message(*message, true);
            (void)payload_detail(*message);
        }
    }
    EXPECT_GT(accepted, 1000u);  // the mutations must also reach the accepting paths
}

TEST(WireFuzz, RandomBytesDecodeSafely) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 25'000; ++i) {
        Bytes input(1 + rng() % 48);
        for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        const auto [message, allocated] = counted_decode(input);
        ASSERT_LE(allocated, kAllocFactor * input.size() + kAllocSlack);
        if (message) {
            ASSERT_EQ(message_decode(message_encode(*message)), message);
        }
    }
}

TEST(WireFuzz, ClaimedCountsDoNotDriveAllocation) {
    // Each list kind claiming four billion entries on a short input.
    const Bytes inputs[] = {
        {26, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0},  // ScreenLayout screens
        {32, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1},     // ClipFilesOffer files
        {27, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0},     // InputDevices
        {19, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0},  // ClipFileList
        {34, 0, 0, 4, 1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2},  // Discovery ports
    };
    for (const auto& in : inputs) {
        const auto [message, allocated] = counted_decode(in);
        EXPECT_FALSE(message.has_value());
        EXPECT_LE(allocated, kAllocFactor * in.size() + kAllocSlack) << int(in[0]);
    }
}

}  // namespace
}  // namespace korvane::protocol
