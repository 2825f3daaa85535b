#include <gtest/gtest.h>

#include "config/debug_text.hpp"
#include "util/text.hpp"

namespace korvane::config {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string_view in;
        std::string_view want;
    };
    const Case cases[] = {
        {" \t office \r\n", "office"},
        {"\u3000office\u00a0", "office"},       // ideographic and no-break spaces
        {"\u2003a b\u2028", "a b"},
        {"\u200bx", "\u200bx"},                  // zero-width space is not white space
        {"   ", ""},
        {"", ""},
        {"\xff ", "\xff"},                       // not UTF-8: only the white space goes
        {" a\xe3\x80", "a\xe3\x80"},             // a cut-off sequence at the end stays
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.want) << c.in;
}

TEST(DebugText, QuotesTextsAndSpellsOptionals) {
    EXPECT_EQ(debug_value(std::string("a\"b\n")), "\"a\\\"b\\n\"");
    EXPECT_EQ(debug_value(std::optional<std::string>()), "None");
    EXPECT_EQ(debug_value(std::optional<std::uint32_t>(7)), "Some(7)");
    EXPECT_EQ(FieldList("Empty").finish(), "Empty");
    EXPECT_EQ(FieldList("R").field("on", true).shown("secret", redacted_secret("x")).finish(),
              "R { on: true, secret: <redacted> }");
}

}  // namespace
}  // namespace korvane::config
