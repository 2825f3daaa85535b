#include "net/frame.hpp"
#include "protocol/wire_message.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "hex.hpp"
#include "net_test_support.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using test::from_hex;
using test::to_hex;

const std::vector<std::uint8_t> kHeartbeat = protocol::message_encode(protocol::WireMessage{protocol::Heartbeat{}});
// The frame layer only needs a yes or no from the message check; tag 0 is never a message.
bool is_message(ByteView plain) { return !plain.empty() && plain[0] != 0x00; }

constexpr NoncePrefix kPrefix{1, 2, 3, 4, 5, 6, 7, 8};
constexpr NoncePrefix kOtherPrefix{8, 7, 6, 5, 4, 3, 2, 1};
const Key kGroupKey = credential_hash("home", "secret");
const Key& kLabelKey = protocol_label_hash();

std::vector<std::uint8_t> wire_of(const FrameSealer::Sealed& s) {
    std::vector<std::uint8_t> out(s.header.begin(), s.header.end());
    out.insert(out.end(), s.ciphertext.begin(), s.ciphertext.end());
    return out;
}

std::vector<std::uint8_t> sealed_frame(const Key& key, ByteView message, std::uint32_t counter,
                                       const NoncePrefix& prefix = kPrefix) {
    FrameSealer sealer(prefix, counter);
    auto s = sealer.seal(key, message);
    EXPECT_TRUE(s.has_value()) << s.error().text;
    return wire_of(*s);
}

// "KV", the given length bytes, then `body_size` filler bytes.
std::vector<std::uint8_t> hand_frame(std::vector<std::uint8_t> length, std::size_t body_size) {
    std::vector<std::uint8_t> out{'K', 'V'};
    out.insert(out.end(), length.begin(), length.end());
    out.resize(out.size() + body_size, 0x55);
    return out;
}

std::vector<std::uint8_t> varint(std::uint32_t v) {
    std::array<std::uint8_t, 5> buf{};
    return {buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(varint_encode(v, buf))};
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<std::uint8_t> message_of(std::size_t size) {
    std::vector<std::uint8_t> m(size, 0x42);
    if (!m.empty()) m[0] = 0x0F;
    return m;
}

// Runs the opener over what it holds: the first frame's plaintext, the error text, or neither when it
// wants more input.
struct Outcome {
    std::optional<std::vector<std::uint8_t>> plain;
    std::optional<std::string> error;
};
Outcome run_opener(FrameOpener& opener, const Key& key) {
    for (;;) {
        auto step = opener.next(key, is_message);
        if (!step) return {std::nullopt, step.error().text};
        if (step->kind == FrameOpener::Step::Kind::Frame) return {std::vector(step->plain.begin(), step->plain.end()), {}};
        if (step->kind == FrameOpener::Step::Kind::NeedMore) return {};
    }
}

TEST(FrameKeys, LabelAndGroupKeys) {
    EXPECT_EQ(to_hex(protocol_label_hash()), "485e4f06d9a8bc36fc99592861d349b2ec5e39efd4f9d97d28d00fc127495206");
    EXPECT_EQ(to_hex(credential_hash("home", "secret")),
              "dfebdcb6de3fd138f2ae806035279a41548b1e855f14561f7ec4726a7f8cd1b4");
    EXPECT_EQ(credential_hash("home", std::nullopt), credential_hash("home", ""));
    EXPECT_EQ(to_hex(credential_hash("home", std::nullopt)),
              "9ddb6222190d2c129c75976b74b1140030e5ca37b28b1aea1f5d0137c9ba7c2a");
    EXPECT_NE(credential_hash("home", "secret"), credential_hash("home", "secreT"));
    EXPECT_NE(credential_hash("home", "secret"), credential_hash("office", "secret"));
    EXPECT_EQ(&frame_limits(protocol_label_hash()), &kAuthExchangeLimits);
    EXPECT_EQ(&frame_limits(kGroupKey), &kSessionLimits);
}

TEST(FrameVarint, ShortestLeb128) {
    struct Case {
        std::uint32_t value;
        const char* hex;
    };
    const Case cases[] = {
        {0, "00"}, {21, "15"}, {127, "7f"}, {128, "8001"}, {16384, "808001"}, {0x100000, "808040"}, {0xFFFFFFFF, "ffffffff0f"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_hex(varint(c.value)), c.hex) << c.value;
}

TEST(FrameSealer, GoldenHeartbeatFrame) {
    FrameSealer sealer(kPrefix);
    auto sealed = sealer.seal(kGroupKey, kHeartbeat);
    ASSERT_TRUE(sealed.has_value());
    // Computed once with two independent implementations of RFC 8439.
    EXPECT_EQ(to_hex(wire_of(*sealed)), "4b561500000000d88d901edf33355462eeda08322eae8a55");
    EXPECT_EQ(sealed->stats, (FrameStats{1, 17, 21, 24}));
    EXPECT_FALSE(sealer.last_frame().has_value());
    sealer.mark_written(*sealed);
    EXPECT_EQ(sealer.last_counter(), 0u);
    EXPECT_EQ(sealer.counter(), 1u);

    FrameOpener opener(kPrefix);
    opener.append(wire_of(*sealed));
    auto out = run_opener(opener, kGroupKey);
    ASSERT_TRUE(out.plain.has_value()) << out.error.value_or("");
    EXPECT_EQ(*out.plain, kHeartbeat);
    EXPECT_EQ(opener.last_frame(), (FrameStats{1, 17, 21, 24}));
    EXPECT_EQ(opener.last_counter(), 0u);
    EXPECT_EQ(opener.buffered(), 0u);
}

TEST(FrameOpener, SkipsWhatCannotBeAFrameAndReturnsTheNextIntactOne) {
    auto flipped = sealed_frame(kGroupKey, message_of(40), 3);
    flipped.back() ^= 0x01;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> before;
        const Key* key;
        const char* record;  // nullptr: dropped without any record
    };
    const char* kInvalid = "Discarding frame header with invalid length and scanning for next header";
    const char* kUndersized = "Discarding undersized encrypted frame and scanning for next header";
    const char* kCorrupt = "Discarding corrupt encrypted frame and scanning for next frame header";
    const Case cases[] = {
        {"garbage and lone magic halves", {'n', 'o', 'i', 's', 'e', 'K', 'K', 'V' - 1, 'K'}, &kGroupKey, nullptr},
        {"length 3", hand_frame({3}, 3), &kGroupKey, kUndersized},
        {"length 1,048,577", hand_frame(varint(1048577), 0), &kGroupKey, kInvalid},
        {"fifth length byte too big", hand_frame(from_hex("ffffffff10"), 0), &kGroupKey, kInvalid},
        {"length never ends", hand_frame(from_hex("ffffffffff"), 0), &kGroupKey, kInvalid},
        {"auth frame above 64 KiB", hand_frame(varint(0x10001), 0), &kLabelKey, kInvalid},
        {"length 10, shorter than the tag", hand_frame({10}, 10), &kGroupKey, kCorrupt},
        {"flipped ciphertext bit", flipped, &kGroupKey, kCorrupt},
        {"sealed under another prefix", sealed_frame(kGroupKey, message_of(40), 3, kOtherPrefix), &kGroupKey, kCorrupt},
        {"sealed under another key", sealed_frame(kLabelKey, message_of(40), 3), &kGroupKey, kCorrupt},
        {"plaintext is not a message", sealed_frame(kGroupKey, message_of(1) = {0x00}, 3), &kGroupKey, kCorrupt},
    };
    for (const auto& c : cases) {
        test::LogRecorder log;
        const auto good = message_of(100);
        FrameOpener opener(kPrefix);
        opener.append(concat({c.before, sealed_frame(*c.key, good, 7)}));
        auto out = run_opener(opener, *c.key);
        ASSERT_TRUE(out.plain.has_value()) << c.what << ": " << out.error.value_or("wants more");
        EXPECT_EQ(*out.plain, good) << c.what;
        EXPECT_EQ(opener.last_counter(), 7u) << c.what;
        if (c.record != nullptr) {
            EXPECT_TRUE(log.contains(c.record)) << c.what;
            for (const auto& r : log.records()) {
                EXPECT_EQ(r.target, "korvane::net");
                EXPECT_EQ(r.level, logging::Level::Debug);
            }
        } else {
            EXPECT_EQ(log.count("Discarding"), 0u) << c.what;
        }
    }
}

TEST(FrameOpener, LoneMagicHalfWaitsForTheNextRead) {
    const auto frame = sealed_frame(kGroupKey, kHeartbeat, 0);
    FrameOpener opener(kPrefix);
    opener.append(concat({{'x', 'y', 'z'}, {frame[0]}}));
    EXPECT_FALSE(run_opener(opener, kGroupKey).plain.has_value());
    EXPECT_EQ(opener.buffered(), 1u);
    opener.append(ByteView(frame).subspan(1));
    EXPECT_EQ(run_opener(opener, kGroupKey).plain, kHeartbeat);
}

TEST(FrameOpener, RefusesReplayedAndOlderCounters) {
    test::LogRecorder log;
    const auto first = sealed_frame(kGroupKey, message_of(10), 5);
    FrameOpener opener(kPrefix);
    opener.append(concat({first, first, sealed_frame(kGroupKey, message_of(11), 4), sealed_frame(kGroupKey, message_of(12), 6)}));
    EXPECT_EQ(run_opener(opener, kGroupKey).plain, message_of(10));
    EXPECT_EQ(run_opener(opener, kGroupKey).plain, message_of(12));
    EXPECT_EQ(opener.last_counter(), 6u);
    EXPECT_GE(log.count("Discarding replayed encrypted frame and scanning for next frame header"), 2u);
}

TEST(FrameOpener, GivesUpOnLongRunsOfDiscardedInput) {
    const std::string kLimit = "frame resynchronisation limit exceeded";
    struct Case {
        const char* what;
        const Key* key;
        std::vector<std::uint8_t> before;
        bool gives_up;
    };
    auto failed_frames = [](int n) {
        std::vector<std::uint8_t> out;
        for (int i = 0; i < n; ++i) {
            auto f = hand_frame({10}, 10);
            out.insert(out.end(), f.begin(), f.end());
        }
        return out;
    };
    auto damaged_max_auth_frame = sealed_frame(kLabelKey, message_of(0x10000 - 20), 1);
    damaged_max_auth_frame[100] ^= 0x01;
    const std::vector<std::uint8_t> garbage(200 * 1024, 'x');
    const std::vector<std::uint8_t> much_garbage(6 * 1024 * 1024, 'x');
    const Case cases[] = {
        {"15 failed auth frames", &kLabelKey, failed_frames(15), false},
        {"16 failed auth frames", &kLabelKey, failed_frames(16), true},
        {"16 failed session frames", &kGroupKey, failed_frames(16), false},
        {"200 failed session frames", &kGroupKey, failed_frames(200), false},
        {"200 KiB of garbage before an auth frame", &kLabelKey, garbage, true},
        {"200 KiB of garbage before a session frame", &kGroupKey, garbage, false},
        {"6 MiB of garbage before a session frame", &kGroupKey, much_garbage, false},
        {"one damaged auth frame of the largest size", &kLabelKey, damaged_max_auth_frame, false},
    };
    for (const auto& c : cases) {
        FrameOpener opener(kPrefix);
        opener.append(concat({c.before, sealed_frame(*c.key, kHeartbeat, 9)}));
        auto out = run_opener(opener, *c.key);
        if (c.gives_up) {
            EXPECT_EQ(out.error, kLimit) << c.what;
        } else {
            EXPECT_EQ(out.plain, kHeartbeat) << c.what << ": " << out.error.value_or("wants more");
        }
    }
}

TEST(FrameSealer, RefusesMessagesThePeerCouldNotAccept) {
    struct Case {
        const Key* key;
        std::size_t size;
        bool fits;
    };
    const Case cases[] = {
        {&kLabelKey, 0x10000 - 20, true},
        {&kLabelKey, 0x10000 - 19, false},
        {&kGroupKey, 0x10000 - 19, true},
        {&kGroupKey, kMaxMessageSize, true},
        {&kGroupKey, kMaxMessageSize + 1, false},
    };
    for (const auto& c : cases) {
        FrameSealer sealer(kPrefix, 10);
        const auto message = message_of(c.size);
        auto sealed = sealer.seal(*c.key, message);
        EXPECT_EQ(sealer.counter(), 11u) << c.size;  // used either way
        if (!c.fits) {
            ASSERT_FALSE(sealed.has_value()) << c.size;
            EXPECT_EQ(sealed.error().text, "message too large");
            continue;
        }
        ASSERT_TRUE(sealed.has_value()) << c.size;
        FrameOpener opener(kPrefix);
        opener.append(wire_of(*sealed));
        EXPECT_EQ(run_opener(opener, *c.key).plain, message) << c.size;
    }
}

TEST(FrameSealer, LastCounterIsSentThenTheWriterIsExhausted) {
    FrameSealer sealer(kPrefix, kLastFrameCounter);
    auto last = sealer.seal(kGroupKey, kHeartbeat);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->counter, 0xFFFFFFFEu);
    FrameOpener opener(kPrefix);
    opener.append(wire_of(*last));
    EXPECT_EQ(run_opener(opener, kGroupKey).plain, kHeartbeat);
    for (int i = 0; i < 2; ++i) {
        auto next = sealer.seal(kGroupKey, kHeartbeat);
        ASSERT_FALSE(next.has_value());
        EXPECT_EQ(next.error().text, "frame nonce exhausted; reconnect required");
    }
}

// ---- over loopback TCP ----

class FrameStreamTest : public ::testing::Test {
protected:
    std::pair<std::shared_ptr<FrameStream>, std::shared_ptr<FrameStream>> connected_pair() {
        return test::loopback_pair(ctx_);
    }

    template <class F>
    void spawn(F&& f) {
        asio::co_spawn(ctx_, std::forward<F>(f), [](std::exception_ptr e) {
            if (e) std::rethrow_exception(e);
        });
    }

    // Runs until every spawned task is done; the bound only keeps a broken test from hanging.
    void run() {
        ctx_.run_for(std::chrono::seconds(5));
        ASSERT_TRUE(ctx_.stopped()) << "tasks still waiting";
        ctx_.restart();
    }

    // Writes `bytes` and waits until the other end has taken them all in, so each chunk is a read of
    // its own there.
    static asio::awaitable<void> write_chunk(FrameStream& out, const FrameStream& peer, ByteView bytes) {
        co_await asio::async_write(out, asio::buffer(bytes.data(), bytes.size()), asio::use_awaitable);
        for (int i = 0; i < 1000 && peer.available() > 0; ++i) {
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
    }

    struct Received {
        std::vector<std::vector<std::uint8_t>> frames;
        std::string error;
    };
    // A raw peer (prefix kOtherPrefix) takes our hello and sends `chunks`, each a read of its own;
    // our side runs the hello and reads up to `count` frames under `key`.
    Received receive_from_raw_peer(const std::vector<std::vector<std::uint8_t>>& chunks, const Key& key, int count) {
        auto [f, raw] = connected_pair();
        Received out;
        spawn([&, f = f]() -> asio::awaitable<void> {
            auto pair = co_await frame_hello(f);
            if (!pair) {
                out.error = pair.error().text;
                co_return;
            }
            EXPECT_EQ(pair->reader.peer_nonce_prefix(), kOtherPrefix);
            for (int i = 0; i < count; ++i) {
                auto r = co_await frame_read(pair->reader, key, is_message);
                if (!r) {
                    out.error = r.error().text;
                    co_return;
                }
                out.frames.emplace_back(r->begin(), r->end());
            }
        });
        spawn([&, f = f, raw = raw]() -> asio::awaitable<void> {
            std::array<std::uint8_t, kHelloSize> theirs{};
            co_await asio::async_read(*raw, asio::buffer(theirs), asio::use_awaitable);
            for (const auto& chunk : chunks) co_await write_chunk(*raw, *f, chunk);
        });
        run();
        return out;
    }

    static std::vector<std::uint8_t> hello_of(const NoncePrefix& prefix) {
        std::vector<std::uint8_t> h(kHelloMagic.begin(), kHelloMagic.end());
        h.insert(h.end(), prefix.begin(), prefix.end());
        return h;
    }

    asio::io_context ctx_;
};

TEST_F(FrameStreamTest, CrossingHellosThenFramesBothWays) {
    auto [a, b] = connected_pair();
    std::optional<Result<FramePair>> ha, hb;
    spawn([&, a = a]() -> asio::awaitable<void> { ha.emplace(co_await frame_hello(a)); });
    spawn([&, b = b]() -> asio::awaitable<void> { hb.emplace(co_await frame_hello(b)); });
    run();
    ASSERT_TRUE(ha && ha->has_value()) << (*ha).error().text;
    ASSERT_TRUE(hb && hb->has_value()) << (*hb).error().text;
    FramePair& pa = **ha;
    FramePair& pb = **hb;
    EXPECT_EQ(pa.reader.peer_nonce_prefix(), pb.writer.nonce_prefix());
    EXPECT_EQ(pb.reader.peer_nonce_prefix(), pa.writer.nonce_prefix());
    EXPECT_EQ(pa.writer.counter(), 0u);

    const auto big = message_of(16 * 1024);
    std::vector<std::uint8_t> got_b, got_a;
    spawn([&]() -> asio::awaitable<void> {
        EXPECT_TRUE((co_await frame_write(pa.writer, kLabelKey, kHeartbeat)).has_value());
        EXPECT_TRUE((co_await frame_write(pa.writer, kGroupKey, big)).has_value());
    });
    spawn([&]() -> asio::awaitable<void> {
        auto first = co_await frame_read(pb.reader, kLabelKey, is_message);
        EXPECT_EQ(pb.reader.last_frame(), (FrameStats{1, 17, 21, 24}));
        auto second = co_await frame_read(pb.reader, kGroupKey, is_message);
        if (second) got_b.assign(second->begin(), second->end());
        EXPECT_TRUE((co_await frame_write(pb.writer, kGroupKey, kHeartbeat)).has_value());
    });
    spawn([&]() -> asio::awaitable<void> {
        auto r = co_await frame_read(pa.reader, kGroupKey, is_message);
        if (r) got_a.assign(r->begin(), r->end());
    });
    run();
    EXPECT_EQ(got_b, big);
    EXPECT_EQ(got_a, kHeartbeat);
    EXPECT_EQ(pa.writer.last_counter(), 1u);
    EXPECT_EQ(pb.reader.last_counter(), 1u);
    EXPECT_EQ(pa.writer.last_frame(), pb.reader.last_frame());
}

TEST_F(FrameStreamTest, GoldenFrameGoesOutAsTheseBytes) {
    auto [a, b] = connected_pair();
    FrameWriter writer(a, kPrefix);
    std::array<std::uint8_t, 24> wire{};
    spawn([&]() -> asio::awaitable<void> {
        EXPECT_TRUE((co_await frame_write(writer, kGroupKey, kHeartbeat)).has_value());
    });
    spawn([&, b = b]() -> asio::awaitable<void> {
        co_await asio::async_read(*b, asio::buffer(wire), asio::use_awaitable);
    });
    run();
    EXPECT_EQ(to_hex(wire), "4b561500000000d88d901edf33355462eeda08322eae8a55");
    EXPECT_EQ(writer.last_frame(), (FrameStats{1, 17, 21, 24}));
}

// The raw side plays a peer byte by byte; the frame side runs the hello and reads one frame.
TEST_F(FrameStreamTest, HelloAndFirstFrameHoweverTheBytesArrive) {
    const auto frame = sealed_frame(kLabelKey, kHeartbeat, 0, kOtherPrefix);
    const auto hello = hello_of(kOtherPrefix);
    auto split_at = [](const std::vector<std::uint8_t>& v, std::size_t at) {
        return std::vector<std::vector<std::uint8_t>>{{v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at)},
                                                      {v.begin() + static_cast<std::ptrdiff_t>(at), v.end()}};
    };
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> chunks;
    };
    std::vector<Case> cases;
    {
        Case c{"hello in single bytes", {}};
        for (auto byte : hello) c.chunks.push_back({byte});
        c.chunks.push_back(frame);
        cases.push_back(std::move(c));
    }
    cases.push_back({"frame in the hello's segment", {concat({hello, frame})}});
    {
        auto parts = split_at(concat({{'j', 'u', 'n', 'k'}, frame}), 5);  // junk and "K" | "V..."
        cases.push_back({"garbage, then the magic split over two reads", {hello, parts[0], parts[1]}});
    }
    for (const auto& c : cases) {
        auto got = receive_from_raw_peer(c.chunks, kLabelKey, 1);
        EXPECT_EQ(got.frames, std::vector<std::vector<std::uint8_t>>{kHeartbeat}) << c.what << ": " << got.error;
    }
}

// Over a real connection: a replayed frame and a frame with one flipped bit among good ones are
// skipped, and the good frames after them arrive.
TEST_F(FrameStreamTest, ReplayedAndDamagedFramesAmongGoodOnesAreSkipped) {
    test::LogRecorder log;
    const auto first = sealed_frame(kGroupKey, message_of(10), 0, kOtherPrefix);
    auto damaged = sealed_frame(kGroupKey, message_of(11), 1, kOtherPrefix);
    damaged[damaged.size() - 3] ^= 0x01;
    const auto last = sealed_frame(kGroupKey, message_of(12), 2, kOtherPrefix);
    auto got = receive_from_raw_peer({hello_of(kOtherPrefix), first, first, damaged, last}, kGroupKey, 2);
    EXPECT_EQ(got.frames, (std::vector<std::vector<std::uint8_t>>{message_of(10), message_of(12)})) << got.error;
    EXPECT_TRUE(log.contains("Discarding replayed encrypted frame and scanning for next frame header"));
    EXPECT_TRUE(log.contains("Discarding corrupt encrypted frame and scanning for next frame header"));
}

TEST_F(FrameStreamTest, HelloFailures) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> sent;  // empty with `reflect`: send back what arrived
        bool reflect;
        const char* error;
    };
    auto eleven = hello_of(kOtherPrefix);
    eleven.pop_back();
    auto wrong_magic = hello_of(kOtherPrefix);
    wrong_magic[3] = '2';
    const Case cases[] = {
        {"closed at once", {}, false, "early eof"},
        {"closed after 11 bytes", eleven, false, "early eof"},
        {"other magic", wrong_magic, false, "bad frame hello"},
        {"our own hello sent back", {}, true, "reflected frame hello"},
    };
    for (const auto& c : cases) {
        auto [f, raw] = connected_pair();
        std::string error = "no error";
        spawn([&, f = f]() -> asio::awaitable<void> {
            auto pair = co_await frame_hello(f);
            if (!pair) error = pair.error().text;
        });
        spawn([&, raw = raw]() -> asio::awaitable<void> {
            std::array<std::uint8_t, kHelloSize> theirs{};
            co_await asio::async_read(*raw, asio::buffer(theirs), asio::use_awaitable);
            const ByteView out = c.reflect ? ByteView(theirs) : ByteView(c.sent);
            co_await asio::async_write(*raw, asio::buffer(out.data(), out.size()), asio::use_awaitable);
            raw->shutdown(asio::ip::tcp::socket::shutdown_send);
        });
        run();
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(FrameStreamTest, StreamEndingInsideAFrameIsEarlyEof) {
    auto [a, b] = connected_pair();
    FrameReader reader(b, kPrefix);
    const auto frame = sealed_frame(kGroupKey, message_of(30), 0);
    std::string error;
    spawn([&, a = a]() -> asio::awaitable<void> {
        co_await asio::async_write(*a, asio::buffer(frame.data(), frame.size() / 2), asio::use_awaitable);
        a->shutdown(asio::ip::tcp::socket::shutdown_send);
    });
    spawn([&]() -> asio::awaitable<void> {
        auto r = co_await frame_read(reader, kGroupKey, is_message);
        if (!r) error = r.error().text;
    });
    run();
    EXPECT_EQ(error, "early eof");
}

TEST_F(FrameStreamTest, ExhaustedWriterSendsNothingMore) {
    auto [a, b] = connected_pair();
    FrameWriter writer(a, kPrefix, kLastFrameCounter);
    FrameReader reader(b, kPrefix);
    std::string write_error, read_error;
    std::optional<std::uint32_t> counter;
    spawn([&, a = a]() -> asio::awaitable<void> {
        EXPECT_TRUE((co_await frame_write(writer, kGroupKey, kHeartbeat)).has_value());
        auto st = co_await frame_write(writer, kGroupKey, kHeartbeat);
        if (!st) write_error = st.error().text;
        a->shutdown(asio::ip::tcp::socket::shutdown_send);
    });
    spawn([&]() -> asio::awaitable<void> {
        auto first = co_await frame_read(reader, kGroupKey, is_message);
        if (first) counter = reader.last_counter();
        auto second = co_await frame_read(reader, kGroupKey, is_message);
        if (!second) read_error = second.error().text;
    });
    run();
    EXPECT_EQ(counter, 0xFFFFFFFEu);
    EXPECT_EQ(write_error, "frame nonce exhausted; reconnect required");
    EXPECT_EQ(read_error, "early eof");
}

// Failed frames that all arrived in one read must still let other work on the same worker run.
TEST_F(FrameStreamTest, ScanningYieldsAndGivesUpOnAHostileAuthStream) {
    auto [a, b] = connected_pair();
    std::vector<std::uint8_t> hostile;
    for (int i = 0; i < 16; ++i) {
        auto f = hand_frame({10}, 10);
        hostile.insert(hostile.end(), f.begin(), f.end());
    }
    FrameReader reader(b, kPrefix, hostile);
    bool done = false;
    std::size_t ticks = 0, ticks_while_scanning = 0;
    std::string error;
    spawn([&]() -> asio::awaitable<void> {
        while (!done) {
            ++ticks;
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
    });
    spawn([&]() -> asio::awaitable<void> {
        const std::size_t start = ticks;
        auto r = co_await frame_read(reader, kLabelKey, is_message);
        ticks_while_scanning = ticks - start;
        if (!r) error = r.error().text;
        done = true;
    });
    run();
    EXPECT_EQ(error, "frame resynchronisation limit exceeded");
    EXPECT_GE(ticks_while_scanning, 15u);
}

}  // namespace
}  // namespace korvane::net
