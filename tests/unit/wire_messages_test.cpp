#include "protocol/wire_message.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "hex.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::protocol {
namespace {

using test::hex;
using test::to_spaced_hex;

Hash32 filled(std::uint8_t b) {
    Hash32 h;
    h.fill(b);
    return h;
}

struct Golden {
    WireMessage message;
    const char* bytes;
    // InputFocus only: prefixes at least this long still decode (its last field is optional).
    std::size_t lenient_from = SIZE_MAX;
};

std::vector<Golden> golden_cases() {
    LayoutScreen local;
    local.id = ScreenOwnerLocal{};
    local.device_id = "d";
    local.label = "L";
    local.online = true;
    local.enabled = true;
    local.enabled_version = 1;
    local.enabled_source_id = 2;
    local.y = -1;
    local.w = 3;
    local.h = 4;
    local.scale_milli = 1000;
    LayoutScreen peer;
    peer.id = ScreenOwnerPeer{"p", SocketAddr::v4({10, 0, 0, 3}, 9)};

    const ClipFileEntry dir{1, ClipFileKind::Directory, std::nullopt, "d", "d", 0, 0};
    const ClipFileEntry file{2, ClipFileKind::File, 1, "f", "d/f", 3, 4};

    return {
        {Discovery{"g", "d", SocketAddr::v4({10, 0, 0, 2}, 19877), {19877, 19878}},
         "22 01 67 01 64 04 0a 00 00 02 a5 9b 01 02 a5 9b 01 a6 9b 01"},
        {Auth{"g", filled(0xAB), "d", "m", 2, 300}, "0c 01 67 ab*32 01 64 01 6d 02 ac 02"},
        {AuthOk{"d", "m", "g", 1, 5}, "0d 01 64 01 6d 01 67 01 05"},
        {AuthFail{"d", "m", "g"}, "0e 01 64 01 6d 01 67"},
        {Routed{"o", 300, SocketAddr::v4({127, 0, 0, 1}, 7), 16, "t", {0x0A}},
         "28 01 6f ac 02 01 04 7f 00 00 01 07 10 01 01 74 01 0a"},
        {Routed{"o", 1, std::nullopt, 255, std::nullopt, {}}, "28 01 6f 01 00 ff 00 00"},
        {MouseMove{100, -1}, "01 c8 01 01"},
        {MousePress{1}, "02 01"},
        {MouseRelease{2}, "03 02"},
        {Scroll{0, -120}, "04 00 ef 01"},
        {KeyPress{4}, "05 04"},
        {KeyRelease{225}, "06 e1 01"},
        {InputFocus{"d", "s", -1, 2}, "07 01 64 01 04 01 73", 5},
        {InputFocus{"d", std::nullopt, INT_MAX, INT_MIN}, "07 01 64 fe ff ff ff 0f ff ff ff ff 0f 00", 13},
        {ClipText{"hi"}, "0f 02 68 69"},
        {ClipTextOffer{1, 2, 3}, "29 01 02 03"},
        {ClipTextRequest{1, 2}, "2a 01 02"},
        {ClipTextStart{1, 200, 3}, "2b 01 c8 01 03"},
        {ClipTextChunk{1, 0, {0x61, 0x62}}, "2c 01 00 02 61 62"},
        {ClipTextEnd{1}, "2d 01"},
        {ClipFileStart{1, 2, 3, "f", 4, 5}, "10 01 02 03 01 66 04 05"},
        {ClipFileChunk{1, 2, 3, 4, {0xFF}}, "11 01 02 03 04 01 ff"},
        {ClipFileEnd{1, 2, 3}, "12 01 02 03"},
        {ClipFileList{{"a", "b"}}, "13 02 01 61 01 62"},
        {ClipFilesOffer{7, {dir, file}, true},
         "20 07 02 01 01 00 01 64 01 64 00 00 02 00 01 01 01 66 03 64 2f 66 03 04 01"},
        {ClipFilesRequest{1, 2, 3, 4}, "15 01 02 01 03 04"},
        {ClipFilesRequest{1, 2, std::nullopt, 4}, "15 01 02 00 04"},
        {ClipFilesRequestRange{1, 2, std::nullopt, 4, 16384, 5}, "26 01 02 00 04 80 80 01 05"},
        {ClipFilesEnd{1, 2}, "16 01 02"},
        {ClipImageStart{1, 640, 480, 9, 0}, "17 01 80 05 e0 03 09 00"},
        {ClipImageEncodedStart{1, 1, 9, 0}, "23 01 01 09 00"},
        {ClipImageOffer{5, {1, 2}}, "24 05 02 01 02"},
        {ClipImageRequest{5, 6, 1}, "25 05 06 01"},
        {ClipImageChunk{1, 2, {0}}, "18 01 02 01 00"},
        {ClipImageEnd{1}, "19 01"},
        {ScreenInfo{1920, 1080, -1920, 0, 1000}, "08 80 0f b8 08 ff 1d 00 e8 07"},
        {ScreenLayout{5, 6, {local}, {peer}, {}},
         "1a 05 06 01 00 01 01 64 01 4c 01 01 01 02 00 01 03 04 e8 07 "
         "01 01 01 70 04 0a 00 00 03 09 00*11 00"},
        {ScreenLayout{5, 6, {}, {}, {}}, "1a 05 06 00 00 00"},
        {ScreenShareState{true, false, 300, 1}, "27 01 00 ac 02 01"},
        {InputDevices{{{"k", "K", InputDeviceKind::Keyboard, true}, {"m", "M", InputDeviceKind::Mouse, false}}},
         "1b 02 01 6b 01 4b 00 01 01 6d 01 4d 01 00"},
        {InputDevicesRequest{}, "0b"},
        {InputDeviceSharing{"o", "i", true, 2, 3}, "1c 01 6f 01 69 01 02 03"},
        {ReleaseCursor{}, "09"},
        {Heartbeat{}, "0a"},
        {BulkAuth{"g", filled(0x11), "d"}, "1d 01 67 11*32 01 64"},
        {BulkAuthOk{"d", "g"}, "1e 01 64 01 67"},
        {ClipFilesCancel{1, 2}, "1f 01 02"},
        {ClipFilesMoved{3}, "21 03"},
        {ScreenshotRequest{7}, "2e 07"},
    };
}

TEST(WireMessages, GoldenCasesCoverEveryVariant) {
    std::set<std::size_t> seen;
    for (const auto& g : golden_cases()) seen.insert(g.message.index());
    EXPECT_EQ(seen.size(), kWireVariantCount);
}

TEST(WireMessages, EncodeAndDecodeGoldenBytes) {
    for (const auto& g : golden_cases()) {
        const auto name = message_kind_name(g.message);
        const Bytes expected = hex(g.bytes);
        const Bytes encoded = message_encode(g.message);
        EXPECT_EQ(to_spaced_hex(encoded), to_spaced_hex(expected)) << name;
        EXPECT_EQ(message_encoded_size(g.message), expected.size()) << name;
        EXPECT_EQ(encoded.capacity(), encoded.size()) << name << ": the buffer is sized exactly up front";
        EXPECT_EQ(message_tag(g.message), expected[0]) << name;
        EXPECT_EQ(message_decode(expected), g.message) << name;

        Bytes appended = hex("ee");
        message_encode_into(g.message, appended);
        EXPECT_EQ(ByteSpan(appended).subspan(1).size(), expected.size()) << name;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), appended.begin() + 1)) << name;
    }
}

TEST(WireMessages, TrailingBytesAreIgnored) {
    for (const auto& g : golden_cases()) {
        Bytes extended = hex(g.bytes);
        for (std::uint8_t b : hex("ff 00 28 01")) extended.push_back(b);
        EXPECT_EQ(message_decode(extended), g.message) << message_kind_name(g.message);
    }
}

TEST(WireMessages, EveryStrictPrefixIsRejected) {
    for (const auto& g : golden_cases()) {
        const Bytes full = hex(g.bytes);
        for (std::size_t n = 0; n < full.size(); ++n) {
            const auto decoded = message_decode(ByteSpan(full).first(n));
            if (n >= g.lenient_from) {
                ASSERT_TRUE(decoded.has_value()) << message_kind_name(g.message) << " prefix " << n;
                auto expected = std::get<InputFocus>(g.message);
                expected.source_device_id.reset();
                EXPECT_EQ(*decoded, WireMessage(expected));
            } else {
                EXPECT_FALSE(decoded.has_value()) << message_kind_name(g.message) << " prefix " << n;
            }
        }
    }
}

TEST(WireMessages, UndecodableInputs) {
    const char* cases[] = {
        "",
        "00",                             // tag 0
        "14",                             // tag 20
        "2f",                             // tag 47
        "ff",
        "02",                             // MousePress without its button
        "05 ff ff ff ff ff",              // vint32 with a continuation on its fifth byte
        "2d ff*10 01",                    // vint64 of eleven bytes
        "0d 01 64 01 6d 01 67 01 80 80 04",  // listen_port 65536
        "22 01 67 01 64 04 0a 00 00 02 05 01 80 80 04",  // a port of 65536 in the list
        "27 02 00 00 00",                 // bool byte 2
        "1a 05 06 01 02",                 // ScreenOwner byte 2
        "20 07 01 01 02",                 // ClipFileKind 2
        "1b 01 01 6b 01 4b 02 01",        // InputDeviceKind 2
        "15 01 02 02 03 04",              // opt flag 2
        "22 01 67 01 64 05 0a 00 00 02 05 00",  // addr family 5
        "0f 02 c3 28",                    // text that is not UTF-8
        "0c 01 67 ab*31",                 // Auth ending inside password_hash
        "13 ff ff ff ff 0f 01 61",        // a list claiming four billion entries
    };
    for (const char* c : cases) EXPECT_FALSE(message_decode(hex(c)).has_value()) << c;
}

TEST(WireMessages, OneByteFieldsTakeAnyValue) {
    EXPECT_EQ(message_decode(hex("02 ff")), WireMessage(MousePress{255}));
    EXPECT_EQ(message_decode(hex("25 05 06 ee")), WireMessage(ClipImageRequest{5, 6, 0xEE}));
    EXPECT_EQ(message_decode(hex("24 05 03 00 07 ff")), WireMessage(ClipImageOffer{5, {0, 7, 255}}));
    const auto routed = message_decode(hex("28 01 6f 01 00 00 00 00"));
    ASSERT_TRUE(routed);
    EXPECT_EQ(std::get<Routed>(*routed).ttl, 0);
}

TEST(WireMessages, InputFocusSourceIsOptional) {
    struct Case {
        const char* bytes;
        std::optional<std::string> source;
    };
    const Case cases[] = {
        {"07 01 64 01 04", std::nullopt},        // ends after y
        {"07 01 64 01 04 00", std::nullopt},     // empty text
        {"07 01 64 01 04 02 c3 28", std::nullopt},  // not UTF-8
        {"07 01 64 01 04 05 73", std::nullopt},  // text cut short
        {"07 01 64 01 04 80", std::nullopt},     // length cut short
        {"07 01 64 01 04 01 73", "s"},
    };
    for (const auto& c : cases) {
        const auto decoded = message_decode(hex(c.bytes));
        ASSERT_TRUE(decoded) << c.bytes;
        EXPECT_EQ(*decoded, WireMessage(InputFocus{"d", c.source, -1, 2})) << c.bytes;
    }
    // The fields before it are as strict as anywhere.
    EXPECT_FALSE(message_decode(hex("07 01 64 01")).has_value());
    EXPECT_FALSE(message_decode(hex("07 01 ff 01 04")).has_value());
}

TEST(WireMessages, Ipv6AddressesLoseFlowInfoAndScope) {
    std::array<std::uint8_t, 16> ip{};
    ip[0] = 0xfe;
    ip[1] = 0x80;
    ip[15] = 2;
    auto addr = SocketAddr::v6(ip, 19877, 4);
    addr.flowinfo = 5;
    const auto decoded = message_decode(message_encode(Discovery{"g", "d", addr, {}}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::get<Discovery>(*decoded).addr, SocketAddr::v6(ip, 19877, 0));
}

WireMessage wrap(const WireMessage& inner) { return Routed{"o", 1, std::nullopt, 16, std::nullopt, message_encode(inner)}; }

TEST(WireMessages, RoutedNestingIsBounded) {
    const WireMessage move = MouseMove{1, 2};
    const WireMessage once = wrap(move);
    const WireMessage twice = wrap(once);
    EXPECT_EQ(message_decode(message_encode(once)), once);
    EXPECT_EQ(message_decode(message_encode(twice)), twice);
    // A third envelope makes the whole message undecodable, whatever is inside.
    EXPECT_FALSE(message_decode(message_encode(wrap(twice))).has_value());
    EXPECT_FALSE(message_decode(message_encode(wrap(wrap(WireMessage(Routed{}))))).has_value());
    // An inner envelope that is malformed otherwise is just an undecodable payload; one level further
    // down, the tag alone counts as nesting too deep.
    const WireMessage broken = Routed{"o", 1, std::nullopt, 16, std::nullopt, hex("28 01")};
    EXPECT_EQ(message_decode(message_encode(broken)), broken);
    EXPECT_FALSE(message_decode(message_encode(wrap(broken))).has_value());

    // A hostile chain thousands of envelopes deep is refused without deep recursion.
    Bytes chain = message_encode(move);
    for (int i = 0; i < 5000; ++i) chain = message_encode(Routed{"", 0, std::nullopt, 0, std::nullopt, chain});
    EXPECT_FALSE(message_decode(chain).has_value());
}

TEST(WireMessages, ScreenListHelpers) {
    LayoutScreen s;
    s.id = ScreenOwnerPeer{"p", SocketAddr::v4({1, 2, 3, 4}, 5)};
    s.label = "x";
    Bytes out = hex("99");
    write_screen_list(out, {s, s});
    std::size_t pos = 1;
    EXPECT_EQ(read_screen_list(out, pos), (std::vector<LayoutScreen>{s, s}));
    EXPECT_EQ(pos, out.size());
    pos = 1;
    out.pop_back();
    EXPECT_EQ(read_screen_list(out, pos), std::nullopt);
}

TEST(WireMessages, InputDeviceInfoHasAStoredFormToo) {
    const InputDeviceInfo d{"k", "K", InputDeviceKind::Mouse, true};
    const Bytes stored = record::encode(d);
    EXPECT_EQ(to_spaced_hex(stored), "01 00 00 00 00 00 00 00 6b 01 00 00 00 00 00 00 00 4b 01 00 00 00 01");
    EXPECT_EQ(record::decode<InputDeviceInfo>(stored), d);
    EXPECT_FALSE(record::decode<InputDeviceInfo>(hex("00*8 00*8 02 00 00 00 00")).has_value());
}

}  // namespace
}  // namespace korvane::protocol
