#include "net/peer_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net_test_support.hpp"
#include "protocol/wire_texts.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using namespace test;

constexpr NoncePrefix kPrefix{1, 2, 3, 4, 5, 6, 7, 8};
const crypto::Key kKey = credential_hash("home", "secret");
const SocketAddr kAddr = kPeerAddr;

WireMessage move(std::int32_t x, std::int32_t y) { return mouse_move(x, y); }
WireMessage key() { return key_press(); }
WireMessage routed_move(std::string origin, std::optional<std::string> target, std::int32_t x) {
    return routed_mouse_move(std::move(origin), std::move(target), x);
}
// Frames far larger than the stalled connection's buffers.
WireMessage big_layout() {
    ScreenLayout layout{.layout_version = 1, .layout_source_id = 2, .screens = {}, .deleted = {}, .recent = {}};
    LayoutScreen s;
    s.label = std::string(200, 'L');
    layout.screens.assign(1500, s);
    return layout;
}
WireMessage big_image_chunk() { return ClipImageChunk{.id = 1, .seq = 0, .data = Bytes(512 * 1024, 7)}; }

// The far end of the writer's connection: reads what has arrived, without waiting, and opens the frames.
class FarEnd {
public:
    explicit FarEnd(std::shared_ptr<test::TcpSocket> s) : s_(std::move(s)), opener_(kPrefix) { s_->non_blocking(true); }

    // The next `n` bytes are not frames (the test wrote them to fill the connection).
    void skip(std::size_t n) { skip_ += n; }

    void drain() {
        std::vector<std::uint8_t> buf(64 * 1024);
        for (;;) {
            asio::error_code ec;
            const std::size_t n = s_->read_some(asio::buffer(buf), ec);
            if (ec == asio::error::would_block) return;
            if (ec) {
                eof_ = true;
                return;
            }
            const std::size_t skipped = std::min(skip_, n);
            skip_ -= skipped;
            opener_.append(ByteView(buf.data() + skipped, n - skipped));
            open_frames();
        }
    }

    const std::vector<WireMessage>& messages() { return (drain(), messages_); }
    std::vector<WireMessage> without_heartbeats() {
        std::vector<WireMessage> out;
        for (const auto& m : messages()) {
            if (!holds<Heartbeat>(m)) out.push_back(m);
        }
        return out;
    }
    std::size_t heartbeats() {
        drain();
        return static_cast<std::size_t>(std::count_if(messages_.begin(), messages_.end(),
                                                      [](const WireMessage& m) { return holds<Heartbeat>(m); }));
    }
    bool eof() { return (drain(), eof_); }

private:
    void open_frames() {
        for (;;) {
            auto step = opener_.next(kKey, {});
            ASSERT_TRUE(step.has_value()) << step.error().text;
            if (step->kind == FrameOpener::Step::Kind::NeedMore) return;
            if (step->kind != FrameOpener::Step::Kind::Frame) continue;
            auto m = message_decode(step->plain);
            ASSERT_TRUE(m.has_value());
            messages_.push_back(std::move(*m));
        }
    }

    std::shared_ptr<test::TcpSocket> s_;
    FrameOpener opener_;
    std::size_t skip_ = 0;
    bool eof_ = false;
    std::vector<WireMessage> messages_;
};

class PeerWriterTest : public ::testing::Test {
protected:
    PeerWriterTest() {
        last_realtime_input_ms = 0;
        last_throttle_log_ms = 0;
        std::tie(near_, far_socket_) = test::loopback_pair(io_);
        // Small buffers, so that filling them takes little.
        near_->set_option(asio::socket_base::send_buffer_size(16 * 1024));
        far_socket_->set_option(asio::socket_base::receive_buffer_size(16 * 1024));
        far_.emplace(far_socket_);
        // Room for two passes of the writer, so a test can leave messages in the queue behind a full
        // pending list before the writer starts.
        auto [tx, rx] = make_channel<OutboundMessage>(2 * kWriterBatch);
        tx_ = std::move(tx);
        rx_ = std::move(rx);
    }

    OutboundEnv env() { return OutboundEnv{.clock = clock_, .trace = {.input_trace = true, .payload_details = false}}; }

    void queue(const std::vector<WireMessage>& messages) {
        for (const auto& m : messages) ASSERT_TRUE(tx_.try_send(OutboundMessage(m)).queued());
    }

    void start() {
        asio::co_spawn(io_,
                       peer_writer(FrameWriter(near_, kPrefix), kAddr, shutdown_->subscribe(), std::move(rx_), deadline_,
                                   kKey, env()),
                       [this](std::exception_ptr e) {
                           ended_ = true;
                           if (e) std::rethrow_exception(e);
                       });
        run_ready(io_);
    }

    // Waits (in real time, bounded) until the far end has read `n` messages other than heartbeats.
    void expect_messages(std::size_t n) {
        EXPECT_TRUE(run_until(io_, [&] { return far_->without_heartbeats().size() >= n; }))
            << "received " << far_->without_heartbeats().size();
    }

    // Fills the connection's buffers while the writer is idle, so that its next frame cannot be written
    // until the far end reads.
    void stall() {
        ASSERT_TRUE(run_until(io_, [&] { return far_->heartbeats() >= 1; }));
        near_->non_blocking(true);
        std::vector<std::uint8_t> filler(64 * 1024, 0);
        std::size_t total = 0;
        for (;;) {
            asio::error_code ec;
            total += near_->write_some(asio::buffer(filler), ec);
            if (ec == asio::error::would_block) break;
            ASSERT_FALSE(ec) << ec.message();
        }
        far_->skip(total);
    }

    asio::io_context io_;
    ManualClock clock_;
    test::LogRecorder log_;
    std::shared_ptr<test::TcpSocket> near_, far_socket_;
    std::optional<FarEnd> far_;
    OutboundSender tx_;
    OutboundReceiver rx_;
    std::optional<CancelSender> shutdown_{new_cancel_signal().first};
    std::shared_ptr<ClipboardActivityDeadline> deadline_ = std::make_shared<ClipboardActivityDeadline>(0);
    bool ended_ = false;
};

TEST_F(PeerWriterTest, InputGoesFirstThenControlThenTheRestAndMovesMergeUpToTheNextInput) {
    queue({file_chunk(), move(10, 10), text_offer(), move(20, 20), key(), move(30, 30)});
    start();
    expect_messages(5);
    EXPECT_EQ(far_->without_heartbeats(),
              (std::vector<WireMessage>{move(20, 20), key(), move(30, 30), text_offer(), file_chunk()}));
    EXPECT_TRUE(log_.contains("[input:net:coalesce] addr=10.0.0.2:19877 source=pending dropped=MouseMove(10, 10) kept=MouseMove(20, 20)"));
    EXPECT_EQ(log_.count("[input:net:coalesce]"), 1u);
    EXPECT_TRUE(log_.contains("[input:net:write] addr=10.0.0.2:19877 frame=1 class=RealtimeInput msg=MouseMove dx=20 dy=20 stage_us="));
    EXPECT_TRUE(log_.contains("detail_log=false pending_after=4 plain_bytes="));
}

// A message above the frame limit is refused with a warning before any byte of it is written; the
// connection carries on with the next one.
TEST_F(PeerWriterTest, AMessageNoFrameCanCarryIsDroppedAndTheNextOneStillGoes) {
    const WireMessage huge = ClipFileChunk{.transfer_id = 1, .id = 2, .target_id = 0, .seq = 0,
                                           .data = Bytes(kMaxMessageSize + 1, 0x5a)};
    queue({huge, key()});
    start();
    expect_messages(1);
    EXPECT_EQ(far_->without_heartbeats(), std::vector<WireMessage>{key()});
    EXPECT_TRUE(log_.contains("Dropping message for 10.0.0.2:19877 that no frame can carry: msg=ClipFileChunk bytes="));
    EXPECT_FALSE(ended_);
}

struct MergeCase {
    const char* name;
    std::vector<WireMessage> queued;
    std::vector<WireMessage> written;
};

class Merge : public PeerWriterTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merge, OnlyMovesOfOneSourceMerge) {
    queue(GetParam().queued);
    start();
    expect_messages(GetParam().written.size());
    run_ready(io_);
    EXPECT_EQ(far_->without_heartbeats(), GetParam().written);
}

std::vector<WireMessage> moves_after_input() {
    // The writer takes 128 messages per pass: the last move waits in the queue behind the key press.
    std::vector<WireMessage> v{move(1, 1), key()};
    v.insert(v.end(), kWriterBatch - 2, text_offer());
    v.push_back(move(2, 2));
    return v;
}
std::vector<WireMessage> moves_after_input_written() {
    std::vector<WireMessage> v{move(1, 1), key(), move(2, 2)};
    v.insert(v.end(), kWriterBatch - 2, text_offer());
    return v;
}
std::vector<WireMessage> many_moves() {
    std::vector<WireMessage> v;
    for (int i = 1; i <= 130; ++i) v.push_back(move(i, -i));
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Merge,
    ::testing::Values(
        MergeCase{"RoutedMovesToOtherTargets",
                  {routed_move("a", "b", 1), routed_move("a", "c", 2)},
                  {routed_move("a", "b", 1), routed_move("a", "c", 2)}},
        MergeCase{"RoutedMovesFromOtherOrigins",
                  {routed_move("a", "b", 1), routed_move("d", "b", 2)},
                  {routed_move("a", "b", 1), routed_move("d", "b", 2)}},
        MergeCase{"RoutedMovesOfOneRoute", {routed_move("a", "b", 1), routed_move("a", "b", 2)}, {routed_move("a", "b", 2)}},
        MergeCase{"RoutedBroadcastMoves",
                  {routed_move("a", std::nullopt, 1), routed_move("a", std::nullopt, 2)},
                  {routed_move("a", std::nullopt, 2)}},
        MergeCase{"PlainThenRouted", {move(1, 1), routed_move("a", "b", 2)}, {move(1, 1), routed_move("a", "b", 2)}},
        MergeCase{"RoutedThenPlain", {routed_move("a", "b", 1), move(2, 2)}, {routed_move("a", "b", 1), move(2, 2)}},
        MergeCase{"MovesBehindAKeyStayBehindIt", {move(1, 1), key(), move(2, 2), move(3, 3)},
                  {move(1, 1), key(), move(3, 3)}},
        MergeCase{"AQueuedMoveBehindAKeyStaysBehindIt", moves_after_input(), moves_after_input_written()},
        MergeCase{"MovesStillInTheQueueMergeToo", many_moves(), {move(130, -130)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeerWriterTest, MovesTakenFromTheQueueAreTracedAsSuch) {
    queue(many_moves());
    start();
    expect_messages(1);
    EXPECT_EQ(log_.count("source=pending"), 127u);
    EXPECT_TRUE(log_.contains("source=try_recv dropped=MouseMove(129, -129) kept=MouseMove(130, -130)"));
}

TEST_F(PeerWriterTest, HeartbeatsAtOnceAndEveryTwoSecondsAlsoWhileDataFlows) {
    start();
    ASSERT_TRUE(run_until(io_, [&] { return far_->heartbeats() == 1; }));
    EXPECT_TRUE(log_.contains("[input:net:write] addr=10.0.0.2:19877 frame=0 class=Control msg=Heartbeat stage_us="));
    EXPECT_TRUE(log_.contains("detail_log=false heartbeat plain_bytes=1 encrypted_bytes=17"));
    run_for(io_, clock_, 1999ms);
    EXPECT_EQ(far_->heartbeats(), 1u);
    run_for(io_, clock_, 1ms);
    ASSERT_TRUE(run_until(io_, [&] { return far_->heartbeats() == 2; }));

    // Six seconds of a message every 250 ms: the ticks keep coming.
    for (int i = 0; i < 24; ++i) {
        queue({text_offer()});
        run_for(io_, clock_, 250ms);
    }
    expect_messages(24);
    ASSERT_TRUE(run_until(io_, [&] { return far_->heartbeats() == 5; }));
    EXPECT_FALSE(ended_);
}

struct TimeoutCase {
    const char* name;
    WireMessage message;
    std::chrono::milliseconds limit;
};

class WriteTimeout : public PeerWriterTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(WriteTimeout, AFrameThePeerDoesNotTakeInTimeEndsTheWriter) {
    start();
    stall();
    queue({GetParam().message});
    run_ready(io_);
    run_for(io_, clock_, GetParam().limit - 1ms);
    EXPECT_FALSE(ended_);
    run_for(io_, clock_, 1ms);
    EXPECT_TRUE(ended_);
    EXPECT_TRUE(tx_.is_closed());
    EXPECT_TRUE(log_.contains("[input:net:write_timeout] addr=10.0.0.2:19877 frame=- class=" +
                              std::string(traffic_class_name(traffic_class(GetParam().message))) + " msg=" +
                              std::string(message_kind_name(GetParam().message))));
    EXPECT_TRUE(log_.contains("timeout_ms=" + std::to_string(GetParam().limit.count())));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteTimeout,
                         ::testing::Values(TimeoutCase{"ScreenLayout", big_layout(), kWriteTimeout},
                                           TimeoutCase{"ClipImageChunk", big_image_chunk(), kBulkWriteTimeout}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeerWriterTest, ALargeClipboardFrameMayTakeThirtySecondsAndTheMissedTicksFollowIt) {
    start();
    stall();
    const auto queued_at = clock_.unix_ms();
    queue({big_image_chunk()});
    run_ready(io_);
    EXPECT_EQ(deadline_->load(), queued_at + kClipboardActivityMs);
    run_for(io_, clock_, 30s);
    EXPECT_FALSE(ended_);
    // The far end reads again: the chunk goes out, then one heartbeat for each tick that fell due.
    expect_messages(1);
    EXPECT_EQ(far_->without_heartbeats(), std::vector<WireMessage>{big_image_chunk()});
    EXPECT_TRUE(run_until(io_, [&] { return far_->heartbeats() == 16; }));
    EXPECT_FALSE(ended_);
    EXPECT_FALSE(tx_.is_closed());
}

// ---- the end of the writer ----

enum class End { ShutdownRaised, ShutdownSenderGone, AllSendersGone, WriteFails, Aborted };

std::string end_name(const ::testing::TestParamInfo<End>& info) {
    constexpr const char* kNames[] = {"ShutdownRaised", "ShutdownSenderGone", "AllSendersGone", "WriteFails", "Aborted"};
    return kNames[static_cast<int>(info.param)];
}

class WriterEnd : public PeerWriterTest, public ::testing::WithParamInterface<End> {};

TEST_P(WriterEnd, ClosesTheQueueAndTheSendingDirection) {
    OutboundSender probe = tx_;
    PeerWriterTask task;
    if (GetParam() == End::Aborted) {
        task = start_peer_writer(io_.get_executor(), FrameWriter(near_, kPrefix), kAddr, shutdown_->subscribe(),
                                 std::move(rx_), deadline_, kKey, env());
    } else {
        start();
    }
    ASSERT_TRUE(run_until(io_, [&] { return far_->heartbeats() == 1; }));
    switch (GetParam()) {
        case End::ShutdownRaised: raise_cancel_signal(*shutdown_); break;
        case End::ShutdownSenderGone: shutdown_.reset(); break;
        case End::AllSendersGone: tx_ = OutboundSender(); probe = OutboundSender(); break;
        case End::WriteFails:
            near_->shutdown(asio::socket_base::shutdown_send);
            queue({text_offer()});
            break;
        case End::Aborted: task.abort(); break;
    }
    // An aborted writer is seen ending through its queue only.
    const bool aborted = GetParam() == End::Aborted;
    EXPECT_TRUE(run_until(io_, [&] { return far_->eof() && (aborted ? probe.is_closed() : ended_); }));
    if (probe) {
        EXPECT_TRUE(probe.is_closed());
    }
    if (GetParam() == End::WriteFails) {
        EXPECT_TRUE(log_.contains("[input:net:write_error] addr=10.0.0.2:19877 frame=- class=DeferredControl msg=ClipTextOffer"));
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, WriterEnd,
                         ::testing::Values(End::ShutdownRaised, End::ShutdownSenderGone, End::AllSendersGone,
                                           End::WriteFails, End::Aborted),
                         end_name);

// After the writer has ended, every send to that peer finds the queue closed.
struct ClosedCase {
    const char* name;
    WireMessage message;
    bool via_peer_queue;
    logging::Level level;
    const char* text;
};

class AfterTheEnd : public PeerWriterTest, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(AfterTheEnd, SendsFindTheQueueClosedAndSaySo) {
    const auto& c = GetParam();
    auto ctx = context_with_peer(io_, kAddr, tx_);
    start();
    raise_cancel_signal(*shutdown_);
    ASSERT_TRUE(run_until(io_, [&] { return ended_; }));

    test::LogRecorder log;
    bool done = false;
    auto op = c.via_peer_queue ? send_to_peer_queue(kAddr, ctx, OutboundMessage(c.message), env())
                               : send_with_qos(kAddr, tx_, OutboundMessage(c.message), env());
    asio::co_spawn(io_, std::move(op), [&](std::exception_ptr) { done = true; });
    run_ready(io_);
    EXPECT_TRUE(done);
    bool found = false;
    for (const auto& r : log.records()) found = found || (r.level == c.level && r.message.starts_with(c.text));
    EXPECT_TRUE(found) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AfterTheEnd,
    ::testing::Values(
        ClosedCase{"MoveFromInput", move(1, 1), true, logging::Level::Info,
                   "Dropping stale realtime mouse move for 10.0.0.2:19877 because its queue is full"},
        ClosedCase{"MoveRelayed", move(1, 1), false, logging::Level::Debug,
                   "Dropping stale realtime mouse move for 10.0.0.2:19877 because its queue is full"},
        ClosedCase{"KeyFromInput", key(), true, logging::Level::Warn,
                   "Dropping realtime input message for 10.0.0.2:19877 after waiting for queue space: KeyPress"},
        ClosedCase{"Control", text_offer(), false, logging::Level::Warn,
                   "Dropping outbound message for 10.0.0.2:19877 after waiting for queue space: ClipTextOffer"},
        ClosedCase{"LowPriorityData", file_chunk(), false, logging::Level::Warn,
                   "Dropping low-priority transfer message for 10.0.0.2:19877 because the peer queue closed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::net
