#include "record/codec.hpp"

#include <gtest/gtest.h>

#include "test_env.hpp"

namespace korvane::record {
namespace {

using test::bytes_of;

enum class Colour : std::uint32_t { Red, Green, Blue };

struct Inner {
    std::uint16_t a = 0;
    std::string s;
    friend bool operator==(const Inner&, const Inner&) = default;
};
template <class Ar>
void record_fields(Ar& ar, Inner& v) { ar(v.a, v.s); }

struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};
template <class Ar>
void record_fields(Ar&, Empty&) {}

struct Sample {
    bool flag = false;
    std::uint8_t u8 = 0;
    std::int32_t i32 = 0;
    std::uint64_t u64 = 0;
    u128 big = 0;
    Colour colour = Colour::Red;
    std::optional<std::string> name;
    std::vector<Inner> items;
    std::variant<Empty, Inner> choice;
    SocketAddr addr;
    friend bool operator==(const Sample&, const Sample&) = default;
};
template <class Ar>
void record_fields(Ar& ar, Sample& v) {
    ar(v.flag, v.u8, v.i32, v.u64, v.big, v.colour, v.name, v.items, v.choice, v.addr);
}

}  // namespace
template <>
inline constexpr std::uint32_t enum_count<Colour> = 3;
namespace {

Sample sample() {
    Sample s;
    s.flag = true;
    s.u8 = 0xAB;
    s.i32 = -2;
    s.u64 = 0x0102030405060708ULL;
    s.big = (static_cast<u128>(1) << 120) | 5;
    s.colour = Colour::Blue;
    s.name = "hé";
    s.items = {Inner{7, "x"}};
    s.choice = Inner{0x0102, ""};
    s.addr = SocketAddr::v4({10, 0, 0, 1}, 19877);
    return s;
}

const std::vector<std::uint8_t> kSampleBytes = bytes_of({
    1,                                               // flag
    0xAB,                                            // u8
    0xFE, 0xFF, 0xFF, 0xFF,                          // i32 -2
    8, 7, 6, 5, 4, 3, 2, 1,                          // u64
    5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // u128
    2, 0, 0, 0,                                      // enum Blue
    1, 3, 0, 0, 0, 0, 0, 0, 0, 'h', 0xC3, 0xA9,      // Some("hé")
    1, 0, 0, 0, 0, 0, 0, 0,                          // one item
    7, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'x',               // Inner{7,"x"}
    1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0,        // variant 1: Inner{0x0102,""}
    0, 0, 0, 0, 10, 0, 0, 1, 0xA5, 0x4D,             // IPv4 10.0.0.1:19877
});

TEST(RecordCodec, GoldenBytesOfEveryPrimitive) {
    auto s = sample();
    EXPECT_EQ(encoded_size(s), kSampleBytes.size());
    EXPECT_EQ(encode(s), kSampleBytes);
    auto back = decode<Sample>(kSampleBytes);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, s);
}

TEST(RecordCodec, Ipv6AddressKeepsAddressAndPortButNotScope) {
    std::array<std::uint8_t, 16> ip{0xfe, 0x80};
    ip[15] = 1;
    auto a = SocketAddr::v6(ip, 0x1234, 3);
    auto bytes = encode(a);
    std::vector<std::uint8_t> want = bytes_of({1, 0, 0, 0, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x34, 0x12});
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(encoded_size(a), 22u);
    auto back = decode<SocketAddr>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ip, ip);
    EXPECT_EQ(back->port, 0x1234);
    EXPECT_EQ(back->scope_id, 0u);
}

TEST(RecordCodec, TrailingBytesAreIgnored) {
    auto bytes = kSampleBytes;
    bytes.push_back(0xFF);
    bytes.push_back(0x00);
    auto back = decode<Sample>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
}

TEST(RecordCodec, EveryStrictPrefixEndsEarly) {
    for (std::size_t n = 0; n < kSampleBytes.size(); ++n) {
        auto r = decode<Sample>(std::span(kSampleBytes.data(), n));
        ASSERT_FALSE(r) << "prefix " << n;
        EXPECT_EQ(r.error().kind, DecodeError::Kind::EndOfData) << "prefix " << n;
    }
}

TEST(RecordCodec, BadTagsAndTextsAreRejected) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        DecodeError::Kind kind;
    };
    const Case cases[] = {
        {"bool byte 2", 0, 2, DecodeError::Kind::BadBool},
        {"enum index 3", 30, 3, DecodeError::Kind::BadVariant},
        {"option tag 2", 34, 2, DecodeError::Kind::BadOptionTag},
        {"lone continuation byte", 44, 0xA9, DecodeError::Kind::BadUtf8},
        {"variant index 2", 65, 2, DecodeError::Kind::BadVariant},
        {"address family 2", 79, 2, DecodeError::Kind::BadVariant},
    };
    for (const auto& c : cases) {
        auto bytes = kSampleBytes;
        bytes[c.offset] = c.value;
        if (c.kind == DecodeError::Kind::BadUtf8) bytes[c.offset - 1] = 'h';  // "h\xA9\xA9"
        auto r = decode<Sample>(bytes);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().kind, c.kind) << c.what;
    }
}

TEST(RecordCodec, HugeCountsFailWithoutHugeAllocations) {
    // A text claiming 2^63 bytes, and a sequence claiming 2^60 elements with none following.
    auto text = bytes_of({0, 0, 0, 0, 0, 0, 0, 0x80});
    EXPECT_EQ(decode<std::string>(text).error().kind, DecodeError::Kind::EndOfData);
    auto seq = bytes_of({0, 0, 0, 0, 0, 0, 0, 0x10});
    auto r = decode<std::vector<Inner>>(seq);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, DecodeError::Kind::EndOfData);
}

TEST(RecordCodec, Utf8Validation) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool ok;
    };
    const Case cases[] = {
        {bytes_of({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}), true},
        {bytes_of({0xE4, 0xB8, 0xAD}), true},              // U+4E2D
        {bytes_of({0xF0, 0x9F, 0x98, 0x80}), true},        // U+1F600
        {bytes_of({0xC0, 0xAF}), false},                   // overlong
        {bytes_of({0xE0, 0x80, 0xAF}), false},             // overlong
        {bytes_of({0xED, 0xA0, 0x80}), false},             // surrogate
        {bytes_of({0xF4, 0x90, 0x80, 0x80}), false},       // above U+10FFFF
        {bytes_of({0xE4, 0xB8}), false},                   // cut short
        {bytes_of({0xFF}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.bytes.data(), c.bytes.size()), c.ok);
}

}  // namespace
}  // namespace korvane::record
