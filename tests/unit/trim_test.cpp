#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(Trim, UnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"  abc\t\r\n", "abc"},
        {"\xC2\xA0x y\xE3\x80\x80", "x y"},          // no-break space, ideographic space
        {"\xE2\x80\x83\xE2\x80\xA8z", "z"},          // em space, line separator
        {"\xE2\x80\x8Bz", "\xE2\x80\x8Bz"},          // zero-width space is not white space
        {"\xC0\xA0z", "\xC0\xA0z"},                  // overlong space stays text
        {"\xE0\x80\xA0z", "\xE0\x80\xA0z"},          // so does its three-byte form
        {"z\xF0\x80\x80\xA0", "z\xF0\x80\x80\xA0"},    // and its four-byte form at the end
        {"z\xE3\x80", "z\xE3\x80"},                  // cut-short character stays text
        {"\xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"},   // four-byte character before a space
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Trim, BlankTexts) {
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank(" \t\xC2\x85"));
    EXPECT_FALSE(is_blank(" . "));
}

}  // namespace
}  // namespace korvane
