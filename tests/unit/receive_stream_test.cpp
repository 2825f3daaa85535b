#include <gtest/gtest.h>

#include <thread>

#include "clipboard/receive_stream.hpp"
#include "util/time.hpp"
#include "util/fnv.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;

std::expected<std::size_t, StreamError> read_some(ReceiveStream& s, std::vector<std::uint8_t>& out,
                                                  std::chrono::milliseconds timeout = 1s) {
    std::uint8_t buffer[64];
    auto n = s.read(buffer, timeout);
    if (n) out.insert(out.end(), buffer, buffer + *n);
    return n;
}

// Pushes in sequence up to the announced size; a repeated or skipped sequence number, a byte too many
// or a cancel fails the stream, and a reader then sees the failure before any data still queued.
TEST(ReceiveStream, PushesVerifyAndFailuresHideQueuedData) {
    const std::vector<std::uint8_t> abc{'a', 'b', 'c'};
    {
        ReceiveStream s(0);
        s.reset(3, fnv1a64(abc));
        ASSERT_TRUE(s.push(0, std::span(abc).first(2)));
        ASSERT_TRUE(s.push(1, std::span(abc).subspan(2)));
        ASSERT_TRUE(s.finish());
        std::vector<std::uint8_t> got;
        while (read_some(s, got).value_or(0) > 0) {}
        EXPECT_EQ(got, abc);
        EXPECT_EQ(read_some(s, got).value_or(99), 0u);  // complete and drained: the end
    }
    struct Case {
        const char* what;
        void (*act)(ReceiveStream&);
        StreamErrorKind kind;
    };
    const Case cases[] = {
        {"repeated seq", [](ReceiveStream& s) { EXPECT_FALSE(s.push(0, std::vector<std::uint8_t>{1})); }, StreamErrorKind::InvalidData},
        {"one byte over", [](ReceiveStream& s) { EXPECT_FALSE(s.push(1, std::vector<std::uint8_t>{1, 2, 3})); }, StreamErrorKind::InvalidData},
        {"checksum", [](ReceiveStream& s) {
             EXPECT_TRUE(s.push(1, std::vector<std::uint8_t>{9, 9}));
             EXPECT_FALSE(s.finish());
         }, StreamErrorKind::InvalidData},
        {"cancel", [](ReceiveStream& s) { s.cancel(); }, StreamErrorKind::Interrupted},
    };
    for (const auto& c : cases) {
        ReceiveStream s(0);
        s.reset(3, fnv1a64(abc));
        ASSERT_TRUE(s.push(0, std::span(abc).first(1)));
        c.act(s);
        std::vector<std::uint8_t> got;
        auto r = read_some(s, got);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().kind, c.kind) << c.what;
        // A reset re-arms it: the first chunk carries seq 0 again.
        s.reset(1, 0);
        EXPECT_TRUE(s.push(0, std::vector<std::uint8_t>{7})) << c.what;
        EXPECT_TRUE(s.finish()) << c.what;  // checksum 0: the size alone
    }
}

TEST(ReceiveStream, SilenceTimesOutAndAFullQueueHoldsThePush) {
    ReceiveStream s(kStreamQueueLimit + 2);
    std::vector<std::uint8_t> got;
    auto r = read_some(s, got, 20ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, StreamErrorKind::TimedOut);
    EXPECT_EQ(r.error().text, "clipboard stream idle timeout");

    const std::vector<std::uint8_t> big(kStreamQueueLimit, 1);
    ASSERT_TRUE(s.push(0, big));
    std::atomic<bool> pushed{false};
    std::jthread pusher([&] {
        EXPECT_TRUE(s.push(1, std::vector<std::uint8_t>{2}));
        pushed = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(pushed.load());
    std::uint8_t buffer[4096];
    ASSERT_TRUE(s.read(buffer, 1s));  // the queue drops below the limit
    pusher.join();
    EXPECT_TRUE(pushed.load());

    // A cancel ends a push that waits for room.
    ReceiveStream full(kStreamQueueLimit + 1);
    ASSERT_TRUE(full.push(0, big));
    std::jthread waiting([&] { EXPECT_FALSE(full.push(1, std::vector<std::uint8_t>{2})); });
    std::this_thread::sleep_for(10ms);
    full.cancel();
}

// Moves a test clock a second at a time until `done`, yielding to the waiting thread between steps;
// the time moved.
template <class Done>
std::chrono::seconds advance_until(ManualClock& clock, Done done, std::chrono::seconds limit = 60s) {
    std::chrono::seconds moved{0};
    while (!done() && moved < limit) {
        clock.advance(1s);
        moved += 1s;
        std::this_thread::sleep_for(2ms);
    }
    return moved;
}

// The waits run on the stream's clock: a reader gives up after 15 s of silence, a push every 14 s
// keeps it going, and a push that waits for room fails once the reader took nothing for 15 s.
TEST(ReceiveStream, WaitsRunOnTheInjectedClock) {
    {
        ManualClock clock;
        ReceiveStream s(10, clock);
        std::atomic<bool> done{false};
        std::expected<std::size_t, StreamError> got = 0;
        std::jthread reader([&] {
            std::uint8_t buffer[4];
            got = s.read(buffer, kStreamIdleTimeout);
            if (got) got = s.read(buffer, kStreamIdleTimeout);
            done = true;
        });
        std::this_thread::sleep_for(10ms);
        clock.advance(14s);
        ASSERT_TRUE(s.push(0, std::vector<std::uint8_t>{1}));
        std::this_thread::sleep_for(10ms);
        clock.advance(14s);
        std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(done.load());  // the push restarted the silence
        const auto moved = advance_until(clock, [&] { return done.load(); });
        reader.join();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, StreamErrorKind::TimedOut);
        EXPECT_GE(14s + moved, 15s);
    }
    {
        ManualClock clock;
        ReceiveStream s(kStreamQueueLimit + 2 * 16384, clock);
        ASSERT_TRUE(s.push(0, std::vector<std::uint8_t>(kStreamQueueLimit - 1, 1)));
        ASSERT_TRUE(s.push(1, std::vector<std::uint8_t>(16384, 2)));  // now above the limit
        std::atomic<bool> done{false};
        bool pushed = true;
        std::jthread pusher([&] {
            pushed = s.push(2, std::vector<std::uint8_t>(16384, 3));
            done = true;
        });
        std::this_thread::sleep_for(10ms);
        clock.advance(10s);
        std::uint8_t buffer[4096];
        ASSERT_TRUE(s.read(buffer, 1s));  // still above the limit, but the reader is alive
        std::this_thread::sleep_for(20ms);
        clock.advance(10s);
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(done.load());
        advance_until(clock, [&] { return done.load(); });
        pusher.join();
        EXPECT_FALSE(pushed);
        auto r = s.read(buffer, 1s);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, StreamErrorKind::InvalidData);
    }
}

}  // namespace
}  // namespace korvane::clipboard
