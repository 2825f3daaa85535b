#include "util/fnv.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(Fnv1a64, PublishedVectors) {
    struct Case {
        std::string text;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
    };
    for (const auto& c : cases) EXPECT_EQ(fnv1a64(c.text), c.hash) << c.text;
}

TEST(Fnv1a64, PiecesHashAsTheWhole) {
    const std::string text = "korvane-device-0123";
    Fnv1a64 h;
    h.update(std::string_view(text).substr(0, 5));
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + 5, text.size() - 5));
    EXPECT_EQ(h.value(), fnv1a64(text));
}

TEST(Fnv1a64, ZeroIsNoId) {
    EXPECT_EQ(nonzero_id(0), 1u);
    EXPECT_EQ(nonzero_id(7), 7u);
}

}  // namespace
}  // namespace korvane
