#include "protocol/wire_primitives.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "hex.hpp"

namespace korvane::protocol {
namespace {

using test::hex;
using test::to_spaced_hex;

template <class T>
std::optional<T> read_all(std::optional<T> (*reader)(ByteSpan, std::size_t&), const Bytes& in,
                          std::size_t* consumed = nullptr) {
    std::size_t pos = 0;
    auto v = reader(in, pos);
    if (consumed) *consumed = pos;
    return v;
}

TEST(WirePrimitives, VarintsWriteTheShortestForm) {
    struct Case {
        std::uint64_t value;
        const char* bytes;
    };
    const Case cases[] = {
        {0, "00"},
        {1, "01"},
        {127, "7f"},
        {128, "80 01"},
        {300, "ac 02"},
        {16384, "80 80 01"},
        {0xFFFF'FFFF, "ff ff ff ff 0f"},
        {0x1'0000'0000, "80 80 80 80 10"},
        {UINT64_MAX, "ff ff ff ff ff ff ff ff ff 01"},
    };
    for (const auto& c : cases) {
        Bytes out;
        write_varint_u64(out, c.value);
        EXPECT_EQ(to_spaced_hex(out), c.bytes) << c.value;
        EXPECT_EQ(varint_size(c.value), out.size()) << c.value;
        if (c.value <= 0xFFFF'FFFF) {
            Bytes out32;
            write_varint_u32(out32, static_cast<std::uint32_t>(c.value));
            EXPECT_EQ(out32, out) << c.value;
        }
        std::size_t used = 0;
        EXPECT_EQ(read_all(&read_varint_u64, out, &used), c.value);
        EXPECT_EQ(used, out.size());
    }
}

TEST(WirePrimitives, Varint32Reading) {
    struct Case {
        const char* bytes;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"80", std::nullopt},                       // ends inside the number
        {"80 00", 0},                               // a longer form than needed still reads
        {"ff ff ff ff 0f", 0xFFFF'FFFF},
        {"ff ff ff ff 7f", 0xFFFF'FFFF},            // surplus bits of the fifth byte are dropped
        {"80 80 80 80 70", 0},
        {"ff ff ff ff ff", std::nullopt},           // continuation on the fifth byte
        {"ff ff ff ff ff 01", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(&read_varint_u32, hex(c.bytes)), c.value) << c.bytes;
}

TEST(WirePrimitives, Varint64Reading) {
    struct Case {
        const char* bytes;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"ff*9 01", UINT64_MAX},
        {"ff*9 7f", UINT64_MAX},  // the tenth byte contributes only its lowest bit
        {"80*9 7e", 0},
        {"ff*10 01", std::nullopt},  // eleven bytes
        {"ff*9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(&read_varint_u64, hex(c.bytes)), c.value) << c.bytes;
}

TEST(WirePrimitives, U16RejectsValuesAboveTheRange) {
    EXPECT_EQ(read_all(&read_u16, hex("ff ff 03")), 65535);
    EXPECT_EQ(read_all(&read_u16, hex("80 80 04")), std::nullopt);
    EXPECT_EQ(read_all(&read_u16, hex("ff ff ff ff 0f")), std::nullopt);
}

TEST(WirePrimitives, Zigzag) {
    struct Case {
        std::int32_t value;
        const char* bytes;
    };
    const Case cases[] = {
        {0, "00"}, {-1, "01"}, {1, "02"}, {-2, "03"}, {-120, "ef 01"},
        {INT_MAX, "fe ff ff ff 0f"}, {INT_MIN, "ff ff ff ff 0f"},
    };
    for (const auto& c : cases) {
        Bytes out;
        write_zigzag_i32(out, c.value);
        EXPECT_EQ(to_spaced_hex(out), c.bytes) << c.value;
        EXPECT_EQ(read_all(&read_zigzag_i32, out), c.value);
    }
}

TEST(WirePrimitives, BoolsAndOptionFlagsAcceptOnlyZeroAndOne) {
    EXPECT_EQ(read_all(&read_bool, hex("00")), false);
    EXPECT_EQ(read_all(&read_bool, hex("01")), true);
    EXPECT_EQ(read_all(&read_bool, hex("02")), std::nullopt);
    EXPECT_EQ(read_all(&read_bool, hex("")), std::nullopt);
    EXPECT_EQ(read_all(&read_option_flag, hex("02")), std::nullopt);
    EXPECT_EQ(read_all(&read_optional_u64, hex("00")), std::optional<std::optional<std::uint64_t>>(std::in_place));
    EXPECT_EQ(read_all(&read_optional_u64, hex("01 ac 02")), std::optional<std::optional<std::uint64_t>>(300));
    EXPECT_EQ(read_all(&read_optional_u64, hex("02 05")), std::nullopt);
}

TEST(WirePrimitives, TextsMustBeCompleteStrictUtf8) {
    struct Case {
        const char* bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"00", ""},
        {"02 68 69", "hi"},
        {"02 c3 a9", "\xc3\xa9"},
        {"03 68 69", std::nullopt},                  // length passes the end
        {"ff ff ff ff 0f 68", std::nullopt},
        {"02 c0 80", std::nullopt},                  // overlong
        {"03 ed a0 80", std::nullopt},               // surrogate
        {"04 f4 90 80 80", std::nullopt},            // above U+10FFFF
        {"01 ff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(&read_string, hex(c.bytes)), c.text) << c.bytes;
    // Byte strings take any bytes, but still all of them.
    EXPECT_EQ(read_all(&read_bytes, hex("02 c0 80")), hex("c0 80"));
    EXPECT_EQ(read_all(&read_bytes, hex("02 c0")), std::nullopt);
}

TEST(WirePrimitives, OptionalTextWritesFlagThenText) {
    Bytes out;
    write_optional_bytes(out, std::nullopt);
    write_optional_bytes(out, std::string("ab"));
    EXPECT_EQ(to_spaced_hex(out), "00 01 02 61 62");
    std::size_t pos = 0;
    EXPECT_EQ(read_optional_string(out, pos), std::optional<std::optional<std::string>>(std::in_place));
    EXPECT_EQ(read_optional_string(out, pos), std::optional<std::optional<std::string>>("ab"));
    EXPECT_EQ(pos, out.size());
}

TEST(WirePrimitives, Hash32NeedsAllItsBytes) {
    Hash32 h;
    h.fill(0xAB);
    EXPECT_EQ(read_all(&read_hash32, hex("ab*32")), h);
    EXPECT_EQ(read_all(&read_hash32, hex("ab*31")), std::nullopt);
}

TEST(WirePrimitives, SocketAddresses) {
    const auto v4 = SocketAddr::v4({192, 168, 1, 7}, 19877);
    Bytes out;
    write_socket_addr(out, v4);
    EXPECT_EQ(to_spaced_hex(out), "04 c0 a8 01 07 a5 9b 01");
    EXPECT_EQ(socket_addr_size(v4), out.size());
    EXPECT_EQ(read_all(&read_socket_addr, out), v4);

    std::array<std::uint8_t, 16> ip{};
    ip[0] = 0xfe;
    ip[1] = 0x80;
    ip[15] = 1;
    auto v6 = SocketAddr::v6(ip, 80, 3);
    v6.flowinfo = 9;
    out.clear();
    write_socket_addr(out, v6);
    EXPECT_EQ(to_spaced_hex(out), "06 fe 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01 50");
    EXPECT_EQ(socket_addr_size(v6), out.size());
    // Flow information and scope id do not travel.
    EXPECT_EQ(read_all(&read_socket_addr, out), SocketAddr::v6(ip, 80, 0));

    for (const char* bad : {"05 7f 00 00 01 07", "00", "04 7f 00 00", "04 7f 00 00 01", "04 7f 00 00 01 80 80 04",
                            "06 00*15"})
        EXPECT_EQ(read_all(&read_socket_addr, hex(bad)), std::nullopt) << bad;
}

TEST(WirePrimitives, LengthsSaturate) {
    EXPECT_EQ(saturated_length(0x1'0000'0000ULL), 0xFFFF'FFFFu);
    EXPECT_EQ(saturated_length(5), 5u);
    Bytes out;
    write_length(out, 0x1'2345'6789ULL);
    EXPECT_EQ(to_spaced_hex(out), "ff ff ff ff 0f");
}

}  // namespace
}  // namespace korvane::protocol
