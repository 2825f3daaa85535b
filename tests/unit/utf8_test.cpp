#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

#include "win/wide_string.hpp"

namespace korvane {
namespace {

// The edges of the strict decoder: where each lead byte's range of second bytes starts and ends, and
// how much of an ill-formed sequence one replacement covers.
TEST(Utf8Decoder, CharacterEdges) {
    struct Case {
        std::string bytes;
        bool ok;
        char32_t cp;      // when ok
        std::size_t len;  // bytes taken
    };
    const Case cases[] = {
        {"\x7F", true, 0x7F, 1},
        {"\xC2\x80", true, 0x80, 2},
        {"\xDF\xBF", true, 0x7FF, 2},
        {"\xE0\xA0\x80", true, 0x800, 3},
        {"\xED\x9F\xBF", true, 0xD7FF, 3},          // last before the surrogates
        {"\xEE\x80\x80", true, 0xE000, 3},          // first after them
        {"\xEF\xBF\xBF", true, 0xFFFF, 3},
        {"\xF0\x90\x80\x80", true, 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
        {"\xC1\xBF", false, 0, 1},                  // overlong two-byte lead
        {"\xE0\x9F\xBF", false, 0, 1},              // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", false, 0, 1},          // overlong four-byte form
        {"\xED\xBF\xBF", false, 0, 1},              // surrogate
        {"\xF4\x90\x80\x80", false, 0, 1},          // above U+10FFFF
        {"\xF5\x80\x80\x80", false, 0, 1},          // no lead byte above F4
        {"\x80", false, 0, 1},                      // continuation without a lead
        {"\xF0\x9F", false, 0, 2},                  // cut short: one replacement for what is there
        {"\xF0\x9F\x98", false, 0, 3},
        {"\xF0\x9F\x98z", false, 0, 3},             // broken off by an ASCII byte, which stays
        {"\xE2\x28\xA1", false, 0, 1},
    };
    for (const auto& c : cases) {
        const Utf8Char got = decode_utf8(c.bytes);
        EXPECT_EQ(got.ok, c.ok) << testing::PrintToString(c.bytes);
        EXPECT_EQ(got.len, c.len) << testing::PrintToString(c.bytes);
        if (c.ok) {
            EXPECT_EQ(got.cp, c.cp) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(Utf8Decoder, ConversionToUtf16ReplacesEachIllFormedSequenceOnce) {
    EXPECT_EQ(win::to_utf16("a\xF0\x9F\x98\x80"), u"a\U0001F600");
    EXPECT_EQ(win::to_utf16("\xF0\x9F\x98z"), u"\uFFFDz");
    EXPECT_EQ(win::to_utf16("\xE0\x80\xA0"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(win::to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace korvane
