#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "clipboard/ids.hpp"
#include "clipboard/poll.hpp"
#include "clipboard/signatures.hpp"
#include "clipboard_fixtures.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using test::ClipHarness;
using test::messages_of;

TEST(ClipboardIds, DifferWithinOneMillisecondAndGrowWithTime) {
    ManualClock clock;
    const auto a = next_clipboard_id(clock);
    const auto b = next_clipboard_id(clock);
    EXPECT_NE(a, b);
    EXPECT_EQ(a >> 16, b >> 16) << "same millisecond, same time part";
    clock.advance(1ms);
    const auto c = next_clipboard_id(clock);
    EXPECT_GT(c, a);
    EXPECT_GT(c, b);
    EXPECT_EQ(c >> 16, clock.unix_ms());
}

TEST(ChangeSignatures, KindsAndContentKeepSignaturesApart) {
    const std::uint8_t png_dib[] = {1, 5};
    const std::uint8_t png[] = {1};
    const std::set<std::uint64_t> all{text_signature(""), text_signature("a"), text_signature("b"),
                                      image_formats_signature({}), image_formats_signature(png),
                                      image_formats_signature(png_dib)};
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(text_signature("a"), text_signature("a"));
}

TEST(ChangeSignatures, FileListsIgnoreSeparatorsAndDotsButNotContent) {
    test::TempDir dir;
    const auto file = dir / "f.txt";
    std::ofstream(file) << "one";
    using P = std::filesystem::path;
    auto sig = [](std::vector<P> paths, bool cut) { return file_list_signature(paths, cut); };
    const std::string base = dir.path().string();
    EXPECT_EQ(sig({P(base + "/f.txt")}, false), sig({P(base + "/./f.txt")}, false));
    EXPECT_EQ(sig({P("x/y")}, false), sig({P("x\\y")}, false));
    EXPECT_EQ(sig({P("x/y")}, false), sig({P("x//y/")}, false));
    EXPECT_NE(sig({P("x/y")}, false), sig({P("xy")}, false));
    EXPECT_NE(sig({P("x"), P("y")}, false), sig({P("x/y")}, false));
    EXPECT_NE(sig({P("/x")}, false), sig({P("x")}, false));
    EXPECT_NE(sig({file}, false), sig({file}, true));
    const auto before = sig({file}, false);
    std::ofstream(file, std::ios::app) << "two";
    EXPECT_NE(sig({file}, false), before) << "a changed size is a changed list";
}

TEST(PollDecision, NewSequenceNumbersPublishUnlessTheCoreWroteIt) {
    struct Step {
        std::uint64_t applied;
        std::uint64_t signature;
        std::uint32_t seq;
        bool published;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"first look publishes", {{0, 7, 1, true}}},
        {"the same content copied again", {{0, 7, 1, true}, {0, 7, 2, true}}},
        {"the same look twice", {{0, 7, 1, true}, {0, 7, 1, false}}},
        {"our own write, then the same seen again", {{7, 7, 1, false}, {7, 7, 1, false}, {7, 8, 2, true}}},
        {"a zero signature never", {{0, 0, 1, false}, {0, 7, 1, true}}},
        {"other content under the same number", {{0, 7, 1, true}, {0, 8, 1, true}}},
    };
    for (const auto& c : cases) {
        PollState state;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& s = c.steps[i];
            EXPECT_EQ(should_publish_change(state, s.applied, s.signature, s.seq), s.published) << c.name << " step " << i;
        }
    }
    PollState state;
    (void)should_publish_change(state, 7, 7, 4);
    EXPECT_EQ(state.last_sequence, 4u) << "an applied signature still records the number";
}

struct PublishCase {
    std::string name;
    std::string text;
    bool inline_sent;
    bool offered;
};

TEST(PollPublish, TextGoesInlineUpToTheLimitAndIsOfferedBeyond) {
    auto text_of = [](std::size_t n) { return std::string(n, 'k'); };
    const PublishCase cases[] = {
        {"ten bytes", text_of(10), true, false},
        {"exactly the limit", text_of(524'288), true, false},
        {"one byte more", text_of(524'289), false, true},
        {"screen link after two blanks", "  Korvane-Screen/1:abc", false, false},
        {"screen link after a tab and a full-width space", "\t\u3000Korvane-Screen/1:abc", false, false},
        {"screen link behind other text", "x Korvane-Screen/1:abc", true, false},
    };
    for (const auto& c : cases) {
        ClipHarness h;
        ManualClock clock;
        PollState state;
        EXPECT_EQ(publish_text(*h.shared, *h.shared->outbound.value, state, c.text, 1, clock), PollStep::Continue);
        const auto sent = h.sent();
        const auto inline_texts = messages_of<ClipText>(sent);
        const auto offers = messages_of<ClipTextOffer>(sent);
        EXPECT_EQ(inline_texts.size(), c.inline_sent ? 1u : 0u) << c.name;
        ASSERT_EQ(offers.size(), c.offered ? 1u : 0u) << c.name;
        if (c.inline_sent) {
            EXPECT_EQ(inline_texts[0].data, c.text);
        }
        if (c.offered) {
            EXPECT_EQ(offers[0].size, c.text.size());
            EXPECT_EQ(offers[0].checksum, fnv1a64(c.text));
            std::lock_guard lock(h.shared->text_offers.mu);
            ASSERT_TRUE(h.shared->text_offers.value.contains(offers[0].offer_id));
            EXPECT_EQ(*h.shared->text_offers.value.at(offers[0].offer_id), c.text);
        }
        EXPECT_EQ(state.last_sequence, 1u) << c.name;
    }
}

TEST(PollPublish, TextTheCoreWroteIsNotSentBack) {
    ClipHarness h;
    PollState state;
    mark_remote_write(*h.shared, text_signature("from a peer"));
    EXPECT_EQ(publish_text(*h.shared, *h.shared->outbound.value, state, "from a peer", 3), PollStep::Continue);
    EXPECT_TRUE(h.sent().empty());
    EXPECT_EQ(state.last_sequence, 3u);
    // The user then copies the same text again: a new number, so it goes.
    mark_remote_write(*h.shared, text_signature("other"));
    (void)publish_text(*h.shared, *h.shared->outbound.value, state, "from a peer", 4);
    EXPECT_EQ(messages_of<ClipText>(h.sent()).size(), 1u);
}

TEST(PollPublish, TheSeventeenthOfferEvictsTheSmallestId) {
    ClipHarness h;
    ManualClock clock;
    PollState state;
    std::vector<std::uint64_t> ids;
    for (std::uint32_t seq = 1; seq <= 17; ++seq) {
        clock.advance(1ms);
        (void)publish_text(*h.shared, *h.shared->outbound.value, state, std::string(524'289, 'a' + seq % 26), seq, clock);
        ids.push_back(messages_of<ClipTextOffer>(h.sent()).at(0).offer_id);
    }
    std::lock_guard lock(h.shared->text_offers.mu);
    EXPECT_EQ(h.shared->text_offers.value.size(), 16u);
    EXPECT_FALSE(h.shared->text_offers.value.contains(*std::min_element(ids.begin(), ids.end())));
    EXPECT_TRUE(h.shared->text_offers.value.contains(ids.back()));
}

TEST(PollPublish, AClosedChannelEndsThePollOnlyForInlineText) {
    {
        ClipHarness h;
        PollState state;
        auto outbound = *h.shared->outbound.value;
        h.outbound_rx.close();
        EXPECT_EQ(publish_text(*h.shared, outbound, state, "short", 1), PollStep::Stop);
    }
    ClipHarness h;
    PollState state;
    test::LogRecorder log;
    auto outbound = *h.shared->outbound.value;
    h.outbound_rx.close();
    EXPECT_EQ(publish_text(*h.shared, outbound, state, std::string(600'000, 'x'), 1), PollStep::Continue);
    EXPECT_TRUE(log.contains("[clip:text] failed to publish large text offer="));
    std::lock_guard lock(h.shared->text_offers.mu);
    EXPECT_TRUE(h.shared->text_offers.value.empty());
}

}  // namespace
}  // namespace korvane::clipboard
