#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "clipboard/senders.hpp"
#include "clipboard/signatures.hpp"
#include "clipboard/text_receive.hpp"
#include "clipboard_fixtures.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"
#include "util/overloaded.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using test::ClipHarness;
using test::messages_of;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A peer's answer to a request: start, the chunks as given, end.
struct Transfer {
    std::uint64_t id;
    std::uint64_t size;
    std::uint64_t checksum;
    std::vector<ClipTextChunk> chunks;
};

Transfer transfer_of(std::uint64_t id, std::string_view text, std::size_t piece) {
    Transfer t{id, text.size(), fnv1a64(text), {}};
    std::uint32_t seq = 0;
    for (std::size_t off = 0; off < text.size(); off += piece) {
        t.chunks.push_back(ClipTextChunk{.id = id, .seq = seq++, .data = bytes(text.substr(off, piece))});
    }
    return t;
}

void deliver(ClipboardShared& shared, const Transfer& t, const Clock& clock) {
    receive_text_start(shared, ClipTextStart{.id = t.id, .size = t.size, .checksum = t.checksum}, clock);
    for (const auto& c : t.chunks) receive_text_chunk(shared, c, clock);
    receive_text_end(shared, ClipTextEnd{.id = t.id}, clock);
}

// The transfer id of the only request sent since the last look.
std::uint64_t requested_transfer(ClipHarness& h, std::uint64_t offer_id) {
    auto requests = messages_of<ClipTextRequest>(h.sent());
    EXPECT_EQ(requests.size(), 1u);
    if (requests.empty()) return 0;
    EXPECT_EQ(requests[0].offer_id, offer_id);
    return requests[0].transfer_id;
}

TEST(ClipTextReceive, InlineTextIsPlacedAndMarkedAsOurOwn) {
    for (std::string text : {std::string(), std::string("hello"), std::string(524'288, 'x')}) {
        ClipHarness h;
        receive_clip_text(*h.shared, ClipText{.data = text});
        EXPECT_EQ(h.backend->texts(), std::vector<std::string>{text});
        EXPECT_TRUE(h.shared->skip_next_poll.load());
        EXPECT_EQ(h.shared->written_signature.load(), text_signature(text));
        EXPECT_TRUE(h.sent().empty());
    }
}

TEST(ClipTextReceive, AFailedWriteIsLogged) {
    ClipHarness h;
    h.backend->failing = true;
    test::LogRecorder log;
    receive_clip_text(*h.shared, ClipText{.data = "x"});
    EXPECT_TRUE(log.contains("Failed to set clipboard text"));
}

TEST(ClipTextReceive, AnOfferIsRequestedAtOnceWhateverItsSize) {
    for (std::uint64_t size : {0ULL, 10ULL, 1ULL << 40}) {
        ClipHarness h;
        ManualClock clock;
        receive_text_offer(*h.shared, ClipTextOffer{.offer_id = 77, .size = size, .checksum = 5}, clock);
        const auto transfer = requested_transfer(h, 77);
        std::lock_guard lock(h.shared->text_requests.mu);
        ASSERT_TRUE(h.shared->text_requests.value.contains(transfer));
        EXPECT_EQ(h.shared->text_requests.value.at(transfer).offer_id, 77u);
        EXPECT_EQ(h.shared->text_requests.value.at(transfer).retries, 0);
    }
}

TEST(ClipTextReceive, ChunksOutOfOrderJoinInSeqOrder) {
    ClipHarness h;
    ManualClock clock;
    test::LogRecorder log;
    receive_text_offer(*h.shared, ClipTextOffer{.offer_id = 9}, clock);
    const auto transfer = requested_transfer(h, 9);
    auto t = transfer_of(transfer, "first-second-third", 6);
    ASSERT_EQ(t.chunks.size(), 3u);
    std::swap(t.chunks[0], t.chunks[2]);  // seq 2, 1, 0
    std::swap(t.chunks[1], t.chunks[2]);  // seq 2, 0, 1
    deliver(*h.shared, t, clock);
    EXPECT_EQ(h.backend->texts(), std::vector<std::string>{"first-second-third"});
    EXPECT_TRUE(log.contains("recv_end transfer=" + std::to_string(transfer) + " ok"));
    EXPECT_EQ(log.count("recv_progress"), 1u) << "once, when the whole size has arrived";
    std::lock_guard lock(h.shared->text_requests.mu);
    EXPECT_TRUE(h.shared->text_requests.value.empty());
}

// The same damage on every attempt: three retries, then the offer is given up.
TEST(ClipTextReceive, AFailedCheckIsRetriedThreeTimesThenGivenUp) {
    struct Case {
        std::string name;
        std::string announced;  // what size and checksum describe
        std::string sent;       // what the chunks carry
        bool lose_second_chunk;
        std::string reason;
    };
    const Case cases[] = {
        {"lost chunk", "abcdefghij", "abcdefghij", true, "checksum or size mismatch"},
        {"altered byte", "abcdefghij", "abcdefghiJ", false, "checksum or size mismatch"},
        {"invalid utf8", "ab\xFF" "cd", "ab\xFF" "cd", false, "invalid utf8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipHarness h;
        ManualClock clock;
        test::LogRecorder log;
        receive_text_offer(*h.shared, ClipTextOffer{.offer_id = 5}, clock);
        std::vector<std::uint64_t> transfers{requested_transfer(h, 5)};
        for (int attempt = 0; attempt < 4; ++attempt) {
            auto t = transfer_of(transfers.back(), c.sent, 4);
            t.size = c.announced.size();
            t.checksum = fnv1a64(c.announced);
            if (c.lose_second_chunk) t.chunks.erase(t.chunks.begin() + 1);
            deliver(*h.shared, t, clock);
            auto requests = messages_of<ClipTextRequest>(h.sent());
            if (attempt < 3) {
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_EQ(requests[0].offer_id, 5u);
                EXPECT_EQ(std::count(transfers.begin(), transfers.end(), requests[0].transfer_id), 0);
                transfers.push_back(requests[0].transfer_id);
                EXPECT_TRUE(log.contains(fmt::format("retry={}/3 reason={}", attempt + 1, c.reason)));
            } else {
                EXPECT_TRUE(requests.empty());
            }
        }
        EXPECT_EQ(log.count(fmt::format("[clip:text] failed offer=5 transfer={} after 3 retries reason={}",
                                        transfers.back(), c.reason)),
                  1u);
        EXPECT_TRUE(h.backend->texts().empty());
        std::lock_guard lock(h.shared->text_requests.mu);
        EXPECT_TRUE(h.shared->text_requests.value.empty());
    }
}

TEST(ClipTextReceive, ATransferWeDidNotRequestIsNeverRetried) {
    ClipHarness h;
    ManualClock clock;
    test::LogRecorder log;
    auto t = transfer_of(4242, "abcdef", 4);
    t.chunks.pop_back();
    deliver(*h.shared, t, clock);
    EXPECT_TRUE(log.contains("recv_start offer=0 transfer=4242"));
    EXPECT_TRUE(log.contains("transfer mismatch transfer=4242"));
    EXPECT_TRUE(h.sent().empty());
    EXPECT_TRUE(h.backend->texts().empty());
}

TEST(ClipTextReceive, ASecondEndPlacesNothing) {
    ClipHarness h;
    ManualClock clock;
    receive_text_offer(*h.shared, ClipTextOffer{.offer_id = 3}, clock);
    const auto t = transfer_of(requested_transfer(h, 3), "once", 16);
    deliver(*h.shared, t, clock);
    receive_text_end(*h.shared, ClipTextEnd{.id = t.id}, clock);
    receive_text_chunk(*h.shared, t.chunks[0], clock);
    EXPECT_EQ(h.backend->texts(), std::vector<std::string>{"once"});
    EXPECT_TRUE(h.sent().empty());
}

// A peer that sends more than it announced must not grow the record without bound: the transfer
// fails at the chunk that passes the size, and what follows of it is ignored.
TEST(ClipTextReceive, AChunkPastTheAnnouncedSizeFailsTheTransferAtOnce) {
    ClipHarness h;
    ManualClock clock;
    test::LogRecorder log;
    receive_text_offer(*h.shared, ClipTextOffer{.offer_id = 8}, clock);
    const auto first = requested_transfer(h, 8);
    receive_text_start(*h.shared, ClipTextStart{.id = first, .size = 6, .checksum = fnv1a64("abcdef")}, clock);
    receive_text_chunk(*h.shared, ClipTextChunk{.id = first, .seq = 0, .data = bytes("abcd")}, clock);
    receive_text_chunk(*h.shared, ClipTextChunk{.id = first, .seq = 1, .data = bytes("efg")}, clock);
    {
        std::lock_guard lock(h.shared->text_receives.mu);
        EXPECT_TRUE(h.shared->text_receives.value.empty());
    }
    const auto retried = requested_transfer(h, 8);
    EXPECT_NE(retried, first);
    EXPECT_TRUE(log.contains("retry=1/3 reason=checksum or size mismatch"));
    for (int i = 0; i < 100; ++i) {
        receive_text_chunk(*h.shared, ClipTextChunk{.id = first, .seq = 2, .data = Bytes(16'384, 'z')}, clock);
    }
    receive_text_end(*h.shared, ClipTextEnd{.id = first}, clock);
    EXPECT_TRUE(h.sent().empty());
    EXPECT_TRUE(h.backend->texts().empty());
    // The retried transfer still completes.
    deliver(*h.shared, transfer_of(retried, "abcdef", 4), clock);
    EXPECT_EQ(h.backend->texts(), std::vector<std::string>{"abcdef"});
}

TEST(ClipTextReceive, AStalledTransferIsDroppedWithItsRequestAfterTwoMinutes) {
    struct Case {
        std::chrono::milliseconds idle;
        bool dropped;
    };
    for (const auto& c : {Case{120s, false}, Case{120s + 1ms, true}}) {
        ClipHarness h;
        ManualClock clock;
        receive_text_offer(*h.shared, ClipTextOffer{.offer_id = 2}, clock);
        const auto transfer = requested_transfer(h, 2);
        receive_text_start(*h.shared, ClipTextStart{.id = transfer, .size = 10}, clock);
        clock.advance(60s);
        receive_text_chunk(*h.shared, ClipTextChunk{.id = transfer, .seq = 0, .data = bytes("abc")}, clock);
        clock.advance(c.idle);
        test::LogRecorder log;
        expire_idle_text_receives(*h.shared, clock);
        EXPECT_EQ(log.contains("dropping stalled transfer=" + std::to_string(transfer)), c.dropped);
        std::scoped_lock lock(h.shared->text_receives.mu, h.shared->text_requests.mu);
        EXPECT_EQ(h.shared->text_receives.value.contains(transfer), !c.dropped);
        EXPECT_EQ(h.shared->text_requests.value.contains(transfer), !c.dropped);
    }
}

TEST(ClipTextReceive, WithoutAnOutboundChannelTheRequestWaits) {
    ClipHarness h;
    ManualClock clock;
    test::LogRecorder log;
    h.shared->outbound.value.reset();
    receive_text_offer(*h.shared, ClipTextOffer{.offer_id = 6}, clock);
    EXPECT_TRUE(log.contains("cannot request offer=6: outbound channel missing"));
    std::lock_guard lock(h.shared->text_requests.mu);
    EXPECT_EQ(h.shared->text_requests.value.size(), 1u);
}

TEST(ClipTextSend, StartChunksAndEndCarryTheText) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> chunk_sizes;
    };
    const Case cases[] = {{0, {}}, {1, {1}}, {16'384, {16'384}}, {16'385, {16'384, 1}}, {40'000, {16'384, 16'384, 7'232}}};
    for (const auto& c : cases) {
        ClipHarness h;
        std::string text(c.size, 'q');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        clip_send_text(TextSendJob{std::make_shared<const std::string>(text), *h.shared->outbound.value, 99});
        auto sent = h.sent();
        ASSERT_EQ(sent.size(), c.chunk_sizes.size() + 2) << c.size;
        const auto& start = std::get<ClipTextStart>(sent.front());
        EXPECT_EQ(start.id, 99u);
        EXPECT_EQ(start.size, c.size);
        EXPECT_EQ(start.checksum, fnv1a64(text));
        std::string joined;
        for (std::size_t i = 0; i < c.chunk_sizes.size(); ++i) {
            const auto& chunk = std::get<ClipTextChunk>(sent[i + 1]);
            EXPECT_EQ(chunk.id, 99u);
            EXPECT_EQ(chunk.seq, i);
            EXPECT_EQ(chunk.data.size(), c.chunk_sizes[i]);
            joined.append(chunk.data.begin(), chunk.data.end());
        }
        EXPECT_EQ(joined, text);
        EXPECT_EQ(std::get<ClipTextEnd>(sent.back()).id, 99u);
    }
    EXPECT_EQ(fnv1a64(std::string_view()), 0xCBF29CE484222325ULL);
}

TEST(ClipTextSend, AClosedChannelStopsTheStreamWithAReport) {
    ClipHarness h;
    test::LogRecorder log;
    auto outbound = *h.shared->outbound.value;
    h.outbound_rx.close();
    clip_send_text(TextSendJob{std::make_shared<const std::string>("abc"), outbound, 1});
    EXPECT_TRUE(log.contains("[clip:text:queue_closed] phase=start transfer=1 seq=None progress=0/3"));
    EXPECT_FALSE(log.contains("send_end"));
}

// What one machine's sender streams, the other's receiver places: a multi-chunk text end to end.
TEST(ClipTextSend, AStreamedTextIsPlacedByTheReceiver) {
    ClipHarness a;
    ClipHarness b;
    ManualClock clock;
    std::string text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) text += "line " + std::to_string(i) + " \xC3\xA9\xE2\x82\xAC\n";
    receive_text_offer(*b.shared, ClipTextOffer{.offer_id = 1, .size = text.size()}, clock);
    const auto transfer = requested_transfer(b, 1);
    clip_send_text(TextSendJob{std::make_shared<const std::string>(text), *a.shared->outbound.value, transfer});
    for (const auto& m : a.sent()) {
        std::visit(Overloaded{[&](const ClipTextStart& x) { receive_text_start(*b.shared, x, clock); },
                              [&](const ClipTextChunk& x) { receive_text_chunk(*b.shared, x, clock); },
                              [&](const ClipTextEnd& x) { receive_text_end(*b.shared, x, clock); },
                              [](const auto&) { FAIL() << "unexpected message"; }},
                   m);
    }
    EXPECT_EQ(b.backend->texts(), std::vector<std::string>{text});
}

}  // namespace
}  // namespace korvane::clipboard
