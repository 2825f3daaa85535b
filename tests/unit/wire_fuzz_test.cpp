// Seeded mutation fuzzing of the message decoder: whatever a peer sends, decoding ends without a crash,
// keeps its allocations proportional to the input, and what it accepts encodes back to itself.
#include <gtest/gtest.h>

#include <random>

#include "counted_allocation.hpp"
#include "fuzz_mutation.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_message.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::protocol {
namespace {

using test::allocation_bound;

struct Decoded {
    std::optional<WireMessage> message;
    std::size_t allocated;
};

Decoded counted_decode(ByteSpan in) {
    auto [m, allocated] = test::counted([&] { return message_decode(in); });
    return {std::move(m), allocated};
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
    static const Bytes kHugeVarint = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    return test::mutate(corpus, rng, kHugeVarint);
}

TEST(WireFuzz, MutatedInputsDecodeSafely) {
    const auto corpus = seed_corpus();
    std::mt19937_64 rng(0x4B565249);
    std::size_t accepted = 0;
    for (int i = 0; i < 100'000; ++i) {
        const Bytes input = mutate(corpus, rng);
        const auto [message, allocated] = counted_decode(input);
        ASSERT_LE(allocated, allocation_bound(input.size())) << "input " << i;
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
        ASSERT_LE(allocated, allocation_bound(input.size()));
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
        EXPECT_LE(allocated, allocation_bound(in.size())) << int(in[0]);
    }
}

// Lists that hold what they claim, just past a power of two: a list that grew by doubling would hold
// twice the room it needs. `13 81 08` and 1,025 zero bytes is a ClipFileList of 1,025 empty names.
TEST(WireFuzz, ListsJustPastAPowerOfTwoStayWithinTheBound) {
    auto with_count = [](std::uint8_t tag, std::uint32_t count, std::size_t element_bytes) {
        Bytes b{tag};
        write_varint_u32(b, count);
        b.resize(b.size() + count * element_bytes, 0);
        return b;
    };
    struct Case {
        const char* what;
        Bytes input;
    };
    const Case cases[] = {
        {"the input fuzzing found", [] {
             Bytes b{0x13, 0x81, 0x08};
             b.resize(b.size() + 1025, 0);
             return b;
         }()},
        {"ClipFileList of 2,049 names", with_count(19, 2049, 1)},
        {"ClipFileList of 4,097 names", with_count(19, 4097, 1)},
        {"InputDevices of 1,025 devices", with_count(27, 1025, 4)},
        {"Discovery ports, 1,025 of them", [] {
             Bytes b{34, 0, 0, 4, 1, 2, 3, 4, 5};
             write_varint_u32(b, 1025);
             b.resize(b.size() + 1025, 1);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        const auto [message, allocated] = counted_decode(c.input);
        EXPECT_TRUE(message.has_value()) << c.what;
        EXPECT_LE(allocated, allocation_bound(c.input.size())) << c.what << ": " << allocated << " bytes for "
                                                                << c.input.size();
    }
}

}  // namespace
}  // namespace korvane::protocol
