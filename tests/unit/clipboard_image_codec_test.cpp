#include <gtest/gtest.h>

#include <cstring>

#include "clipboard/image_codec.hpp"
#include "image_samples.hpp"

namespace korvane::clipboard {
namespace {

std::vector<std::uint8_t> dib_header(std::uint32_t size, std::uint16_t bits, std::uint32_t compression = 0,
                                     std::uint32_t clr_used = 0, std::size_t total = 0) {
    std::vector<std::uint8_t> b(std::max<std::size_t>(total, size), 0);
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, size, 4);
    if (size == 12) {
        put(4, 1, 2), put(6, 1, 2), put(8, 1, 2), put(10, bits, 2);
    } else {
        put(4, 1, 4), put(8, 1, 4), put(12, 1, 2), put(14, bits, 2), put(16, compression, 4), put(32, clr_used, 4);
    }
    return b;
}

// Where the pixels of a device-independent bitmap start: after the header, the colour masks of a
// 40-byte header with bit fields, and the palette.
TEST(DibWalk, PixelOffsetFollowsHeaderMasksAndPalette) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> dib;
        std::optional<std::uint64_t> offset;
    };
    const Case cases[] = {
        {"core header, 24 bits", dib_header(12, 24), 12},
        {"core header, 8 bits: 3-byte palette", dib_header(12, 8, 0, 0, 12 + 768), 12 + 768},
        {"info header, bit fields", dib_header(40, 32, 3, 0, 52), 52},
        {"info header, alpha bit fields", dib_header(40, 32, 6, 0, 56), 56},
        {"info header, 8 bits, no colour count", dib_header(40, 8, 0, 0, 1064), 1064},
        {"info header, 8 bits, 2 colours used", dib_header(40, 8, 0, 2, 48), 48},
        {"v5 header, bit fields come in it", dib_header(124, 32, 3, 0, 124), 124},
        {"3 bytes", {40, 0, 0}, std::nullopt},
        {"header size 20", dib_header(20, 24, 0, 0, 64), std::nullopt},
        {"header larger than the block", std::vector<std::uint8_t>{124, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"palette missing", dib_header(40, 8, 0, 0, 1063), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dib_pixel_offset(c.dib), c.offset) << c.what;
}

TEST(ClipImageDecode, UnsupportedIdsAndShortDibs) {
    const std::vector<std::uint8_t> three{1, 2, 3};
    for (std::uint8_t id : {0, 6, 255}) {
        EXPECT_TRUE(std::holds_alternative<DecodeUnsupported>(decode_clip_image(id, test::png_of(test::pattern_image(1, 1)))))
            << int(id);
    }
    EXPECT_TRUE(std::holds_alternative<DecodeUnsupported>(decode_clip_image(5, three)));
    EXPECT_TRUE(std::holds_alternative<DecodeUnsupported>(decode_clip_image(5, dib_header(20, 24, 0, 0, 64))));
}

// Every encoding decodes to the pixels it was made from (JPEG within its loss).
TEST(ClipImageDecode, EachEncodingGivesItsPixels) {
    const RgbaImage image = test::pattern_image(13, 7);
    struct Case {
        std::uint8_t id;
        std::vector<std::uint8_t> bytes;
        int tolerance;
    };
    const Case cases[] = {
        {1, test::png_of(image), 0},  {2, test::jpeg_of(test::pattern_image(16, 8)), -1},
        {3, test::tiff_of(image), 0}, {4, test::gif_of(image), 0},
        {5, test::dib32_of(image), 0},
    };
    for (const auto& c : cases) {
        DecodeResult r = decode_clip_image(c.id, c.bytes);
        ASSERT_TRUE(std::holds_alternative<RgbaImage>(r)) << int(c.id);
        const auto& got = std::get<RgbaImage>(r);
        if (c.tolerance < 0) {  // JPEG: the size, opaque
            EXPECT_EQ(got.width, 16u);
            EXPECT_EQ(got.height, 8u);
            for (std::size_t i = 3; i < got.rgba.size(); i += 4) ASSERT_EQ(got.rgba[i], 255);
            continue;
        }
        EXPECT_EQ(got.width, image.width) << int(c.id);
        EXPECT_EQ(got.height, image.height) << int(c.id);
        for (std::size_t i = 0; i < image.rgba.size(); ++i) {
            // A 32-bit DIB's fourth byte is reserved: the pixels are opaque whatever it holds.
            ASSERT_EQ(got.rgba[i], image.rgba[i]) << "format " << int(c.id) << " byte " << i;
        }
    }
}

// Damaged files are errors with the decoder's text, and a size beyond 1 GiB of pixels is refused from
// the header alone.
TEST(ClipImageDecode, DamagedAndOversizedInputFails) {
    auto png = test::png_of(test::pattern_image(4, 4));
    png.resize(png.size() / 2);
    std::vector<std::uint8_t> huge_dib = dib_header(40, 24, 0, 0, 64);
    for (int i = 0; i < 4; ++i) huge_dib[4 + i] = huge_dib[8 + i] = static_cast<std::uint8_t>(20000 >> (8 * i));
    std::vector<std::uint8_t> huge_gif = test::gif_of(test::pattern_image(2, 2));
    huge_gif[6] = huge_gif[7] = huge_gif[8] = huge_gif[9] = 0xFF;  // a 65535 x 65535 logical screen
    const std::pair<std::uint8_t, std::vector<std::uint8_t>> cases[] = {
        {1, png}, {2, {0xFF, 0xD8, 0xFF}}, {3, {'I', 'I', 42, 0}}, {4, {'G', 'I', 'F'}}, {5, huge_dib}, {4, huge_gif},
    };
    for (const auto& [id, bytes] : cases) {
        DecodeResult r = decode_clip_image(id, bytes);
        ASSERT_TRUE(std::holds_alternative<DecodeFailed>(r)) << int(id);
        EXPECT_FALSE(std::get<DecodeFailed>(r).text.empty());
    }
}

TEST(RgbaToDib, OnePixelIsFortyFourBytes) {
    const std::vector<std::uint8_t> red{0xFF, 0, 0, 0xFF};
    auto dib = rgba_to_dib(1, 1, red);
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->size(), 44u);
    const std::vector<std::uint8_t> header{40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), dib->begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(dib->begin() + 40, dib->end()), (std::vector<std::uint8_t>{0, 0, 0xFF, 0}));
}

TEST(RgbaToDib, RowsArePaddedAndBottomUp) {
    // Top row red, blue; bottom row green, white.
    const std::vector<std::uint8_t> rgba{255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255};
    auto dib = rgba_to_dib(2, 2, rgba);
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->size(), 40u + 16u);
    const std::vector<std::uint8_t> pixels{0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(dib->begin() + 40, dib->end()), pixels);
    EXPECT_EQ((*dib)[20], 16);  // biSizeImage = stride 8 x 2
}

TEST(RgbaToDib, LengthAndDimensionErrors) {
    const std::vector<std::uint8_t> three(3);
    auto wrong = rgba_to_dib(1, 1, three);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, "invalid RGBA length: expected 4, got 3");
    EXPECT_EQ(rgba_to_dib(0x80000000u, 0, {}).error().text, "image width too large");
    EXPECT_EQ(rgba_to_dib(0, 0x80000000u, {}).error().text, "image height too large");
}

// The 32-bit image a received picture is written as: a 124-byte header, BGRA rows bottom-up.
TEST(RgbaToDibV5, HeaderAndPixels) {
    const std::vector<std::uint8_t> rgba{1, 2, 3, 4, 5, 6, 7, 8};  // 1 x 2: top, bottom
    auto dib = rgba_to_dibv5(1, 2, rgba);
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->size(), 124u + 8u);
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, dib->data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(0), 124u);
    EXPECT_EQ(u32(16), 3u);
    EXPECT_EQ(u32(20), 8u);
    EXPECT_EQ(u32(40), 0x00FF0000u);
    EXPECT_EQ(u32(52), 0xFF000000u);
    EXPECT_EQ(u32(56), 0x73524742u);
    EXPECT_EQ(u32(108), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(dib->begin() + 124, dib->end()), (std::vector<std::uint8_t>{7, 6, 5, 8, 3, 2, 1, 4}));
}

}  // namespace
}  // namespace korvane::clipboard
