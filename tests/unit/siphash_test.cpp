#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "util/siphash.hpp"

namespace korvane {
namespace {

// The published SipHash-2-4 vectors: key 00..0f, message 00..(n-1). They pin the round function and
// the length byte that both variants share.
TEST(SipHash, TwoFourMatchesThePublishedVectors) {
    struct Case {
        std::size_t length;
        std::uint64_t expected;
    };
    const Case cases[] = {{0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {7, 0xab0200f58b01d137ULL},
                          {8, 0x93f5f5799a932462ULL}, {15, 0xa129ca6149be45e5ULL}, {16, 0x3f2acc7f57c29bdbULL},
                          {63, 0x958a324ceb064572ULL}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> message(c.length);
        for (std::size_t i = 0; i < c.length; ++i) message[i] = static_cast<std::uint8_t>(i);
        SipHasher24 h(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
        h.write(message);
        EXPECT_EQ(h.finish(), c.expected) << c.length;
    }
}

TEST(SipHash, OneThreeWithZeroKeys) {
    EXPECT_EQ(siphash13(std::string_view("")), 0xd1fba762150c532cULL);
    EXPECT_EQ(siphash13(std::string_view("siphash")), 0x8264ceeccb16bcbeULL);
}

TEST(SipHash, PiecesHashLikeTheWhole) {
    const std::string_view text = "a text longer than one sixteen-byte block";
    SipHasher13 pieces;
    pieces.write(text.substr(0, 3));
    pieces.write_u8(static_cast<std::uint8_t>(text[3]));
    pieces.write(text.substr(4));
    EXPECT_EQ(pieces.finish(), siphash13(text));
    // finish() leaves the state as it was.
    EXPECT_EQ(pieces.finish(), siphash13(text));

    SipHasher13 number;
    number.write_u64(0x0807060504030201ULL);
    const std::array<std::uint8_t, 8> le{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(number.finish(), siphash13(le));
}

}  // namespace
}  // namespace korvane
