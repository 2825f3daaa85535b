#include "net/outbound_queue.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/context.hpp"
#include "protocol/wire_texts.hpp"
#include "net_test_support.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using namespace test;

const SocketAddr kAddr = kPeerAddr;

WireMessage key() { return key_press(); }
WireMessage move(std::int32_t x, std::int32_t y) { return mouse_move(x, y); }
WireMessage text_chunk() { return ClipTextChunk{.id = 5, .seq = 0, .data = Bytes(16, 2)}; }
WireMessage screen_info() { return ScreenInfo{.w = 0, .h = 0, .x = 0, .y = 0, .scale_milli = 1000}; }
WireMessage routed_move() { return routed_mouse_move("dev-b", "dev-c", 1); }

// Awaits `op` and stores what it hands back (a lambda coroutine would outlive its own closure).
asio::awaitable<void> keep(asio::awaitable<std::optional<OutboundMessage>> op, std::optional<OutboundMessage>& out) {
    out = co_await std::move(op);
}

class OutboundQueueTest : public ::testing::Test {
protected:
    OutboundQueueTest() {
        last_realtime_input_ms = 0;
        last_throttle_log_ms = 0;
        auto [tx, rx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
        tx_ = std::move(tx);
        rx_ = std::move(rx);
    }

    OutboundEnv env() { return OutboundEnv{.clock = clock_, .trace = {}}; }

    std::shared_ptr<NetContext> context_with_peer() { return test::context_with_peer(io_, kAddr, tx_); }

    void fill(std::size_t n, const WireMessage& m = file_chunk()) {
        for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(tx_.try_send(OutboundMessage(m)).queued());
    }

    // Starts the operation and runs what is ready at once.
    void start(asio::awaitable<void> op) {
        asio::co_spawn(io_, std::move(op), [this](std::exception_ptr e) {
            if (e) std::rethrow_exception(e);
            done_ = true;
        });
        run_ready(io_);
    }

    std::vector<WireMessage> drain() {
        std::vector<WireMessage> out;
        for (auto r = rx_.try_receive(); r.value; r = rx_.try_receive()) out.push_back(std::move(r.value->message));
        return out;
    }

    bool logged(logging::Level level, const std::string& text) const {
        for (const auto& r : log_.records()) {
            if (r.level == level && r.target == "korvane::net" && r.message.find(text) != std::string::npos) return true;
        }
        return false;
    }

    asio::io_context io_;
    ManualClock clock_;
    test::LogRecorder log_;
    OutboundSender tx_;
    OutboundReceiver rx_;
    bool done_ = false;
};

// Input other than a plain pointer move, and control messages, wait at most 50 ms for a slot.
struct ShortWaitCase {
    const char* name;
    WireMessage message;
    bool via_peer_queue;  // send_to_peer_queue, else send_with_qos
    const char* warning;
};

class ShortWait : public OutboundQueueTest, public ::testing::WithParamInterface<ShortWaitCase> {
protected:
    void offer() {
        const auto& c = GetParam();
        if (c.via_peer_queue) start(send_to_peer_queue(kAddr, context_with_peer(), OutboundMessage(c.message), env()));
        else start(send_with_qos(kAddr, tx_, OutboundMessage(c.message), env()));
    }
};

TEST_P(ShortWait, AQueueWithOneFreeSlotTakesTheMessageAtOnce) {
    fill(kOutboundQueueCapacity - 1);
    offer();
    EXPECT_TRUE(done_);
    EXPECT_EQ(drain().back(), GetParam().message);
}

TEST_P(ShortWait, ASlotFreedWithinFiftyMillisecondsTakesTheMessage) {
    fill(kOutboundQueueCapacity);
    offer();
    run_for(io_, clock_, 49ms);
    EXPECT_FALSE(done_);
    rx_.try_receive();
    run_ready(io_);
    EXPECT_TRUE(done_);
    EXPECT_EQ(drain().back(), GetParam().message);
    EXPECT_FALSE(log_.contains(GetParam().warning));
}

TEST_P(ShortWait, AQueueStillFullAfterFiftyMillisecondsDropsTheMessageWithAWarning) {
    fill(kOutboundQueueCapacity);
    offer();
    run_for(io_, clock_, 49ms);
    EXPECT_FALSE(done_);
    run_for(io_, clock_, 1ms);
    EXPECT_TRUE(done_);
    EXPECT_TRUE(logged(logging::Level::Warn, std::string(GetParam().warning) + " for 10.0.0.2:19877 after waiting for queue space: " +
                                                 std::string(message_kind_name(GetParam().message))));
    EXPECT_EQ(drain().size(), kOutboundQueueCapacity);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ShortWait,
    ::testing::Values(ShortWaitCase{"KeyPress", key(), true, "Dropping realtime input message"},
                      ShortWaitCase{"RoutedMouseMove", routed_move(), true, "Dropping realtime input message"},
                      ShortWaitCase{"ControlMessage", screen_info(), false, "Dropping outbound message"},
                      ShortWaitCase{"RelayedKeyPress", key(), false, "Dropping outbound message"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutboundQueueTest, TheDroppedKeyIsLoggedWithoutItsCode) {
    fill(kOutboundQueueCapacity);
    start(send_to_peer_queue(kAddr, context_with_peer(), OutboundMessage(key()), env()));
    run_for(io_, clock_, 50ms);
    EXPECT_TRUE(log_.contains("KeyPress { code: <hidden> }"));
}

// A plain pointer move is dropped at once by a full queue, whatever fills it; a newer move follows.
TEST_F(OutboundQueueTest, APointerMoveOfferedToAFullQueueIsDroppedAtOnce) {
    for (const auto& filler : {key(), file_chunk(), move(5, 5)}) {
        for (bool via_peer_queue : {true, false}) {
            SCOPED_TRACE(std::string(message_kind_name(filler)) + (via_peer_queue ? " send_to_peer_queue" : " send_with_qos"));
            drain();
            fill(kOutboundQueueCapacity, filler);
            done_ = false;
            test::LogRecorder log;
            if (via_peer_queue) start(send_to_peer_queue(kAddr, context_with_peer(), OutboundMessage(move(1, 2)), env()));
            else start(send_with_qos(kAddr, tx_, OutboundMessage(move(1, 2)), env()));
            EXPECT_TRUE(done_);
            EXPECT_EQ(clock_.sleepers(), 0u);
            const auto records = log.records();
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].level, via_peer_queue ? logging::Level::Info : logging::Level::Debug);
            EXPECT_EQ(records[0].message, "Dropping stale realtime mouse move for 10.0.0.2:19877 because its queue is full");
        }
    }
}

TEST_F(OutboundQueueTest, InputForAnAddressWithoutPeerIsTracedEvenWithTracingOff) {
    auto ctx = test::net_context(io_, "dev-self", "self", make_share_identity("home", std::nullopt));
    start(send_to_peer_queue(kAddr, ctx, OutboundMessage(key()), env()));
    EXPECT_TRUE(done_);
    EXPECT_TRUE(log_.contains("[input:net:enqueue_missing_peer] addr=10.0.0.2:19877 frame=- class=RealtimeInput msg=KeyPress"));
    EXPECT_TRUE(log_.contains("primary_sender=none"));
    EXPECT_EQ(last_realtime_input_ms.load(), clock_.unix_ms());
}

TEST_F(OutboundQueueTest, TheEnqueueRecordShowsTheFreeSlotsBeforeAndAfter) {
    fill(3);
    auto e = env();
    e.trace.input_trace = true;
    start(send_to_peer_queue(kAddr, context_with_peer(), OutboundMessage(key()), e));
    EXPECT_TRUE(log_.contains("[input:net:enqueue] addr=10.0.0.2:19877 frame=- class=RealtimeInput msg=KeyPress"));
    EXPECT_TRUE(log_.contains("cap_before=125 cap_after=124"));
    // With both switches off nothing but the missing-peer record is written.
    test::LogRecorder quiet;
    start(send_to_peer_queue(kAddr, context_with_peer(), OutboundMessage(key()), env()));
    EXPECT_TRUE(quiet.records().empty());
}

TEST_F(OutboundQueueTest, OtherMessagesFromThePeerQueueEntryReachThePrimaryQueue) {
    test::IsolatedHome home;  // the stand-in reads the process's trace switches
    start(send_to_peer_queue(kAddr, context_with_peer(), OutboundMessage(text_offer()), env()));
    EXPECT_TRUE(done_);
    EXPECT_EQ(drain(), std::vector<WireMessage>{text_offer()});
    EXPECT_EQ(last_realtime_input_ms.load(), 0u);
}

// ---- low-priority data: headroom ----

TEST_F(OutboundQueueTest, LowPriorityDataEntersAQueueWithEightyOneFreeSlotsAtOnce) {
    fill(kOutboundQueueCapacity - kBulkHeadroomSlots);
    start(send_with_qos(kAddr, tx_, OutboundMessage(file_chunk()), env()));
    EXPECT_TRUE(done_);
    EXPECT_EQ(drain().size(), kOutboundQueueCapacity - kBulkHeadroomSlots + 1);
    EXPECT_TRUE(log_.records().empty());
}

TEST_F(OutboundQueueTest, LowPriorityDataWaitsForEightyOneFreeSlotsAndReportsTheWait) {
    fill(kOutboundQueueCapacity - kBulkHeadroomSlots + 1);  // 80 free
    std::optional<OutboundMessage> handed_back{OutboundMessage()};
    start(keep(bulk_wait_headroom(kAddr, tx_, OutboundMessage(file_chunk()), env()), handed_back));
    const std::string waiting = "[net:bulk] waiting outbound headroom addr=10.0.0.2:19877 waited_ms=";
    const std::string what = " capacity=80 msg=ClipFileChunk transfer=7 source_path_id=8 target_path_id=9";
    run_for(io_, clock_, 495ms);
    EXPECT_EQ(log_.count(waiting), 0u);
    run_for(io_, clock_, 5ms);
    EXPECT_TRUE(logged(logging::Level::Info, waiting + "500" + what));
    run_for(io_, clock_, 995ms);
    EXPECT_EQ(log_.count(waiting), 1u);
    run_for(io_, clock_, 5ms);
    EXPECT_TRUE(logged(logging::Level::Info, waiting + "1500" + what));
    EXPECT_FALSE(done_);

    rx_.try_receive();  // 81 free: the next step queues the chunk
    run_for(io_, clock_, 5ms);
    EXPECT_TRUE(done_);
    EXPECT_FALSE(handed_back.has_value());
    EXPECT_TRUE(logged(logging::Level::Info, "[net:bulk] queued after wait addr=10.0.0.2:19877 waited_ms=1505" + what));
    EXPECT_EQ(drain().back(), file_chunk());
}

TEST_F(OutboundQueueTest, AQueueThatClosesDuringTheHeadroomWaitHandsTheMessageBack) {
    fill(kOutboundQueueCapacity);
    std::optional<OutboundMessage> handed_back;
    start(keep(bulk_wait_headroom(kAddr, tx_, OutboundMessage(file_chunk()), env()), handed_back));
    run_for(io_, clock_, 20ms);
    rx_.close();
    run_for(io_, clock_, 5ms);
    EXPECT_TRUE(done_);
    ASSERT_TRUE(handed_back.has_value());
    EXPECT_EQ(handed_back->message, file_chunk());
}

// ---- low-priority data: throttle ----

struct ThrottleCase {
    const char* name;
    WireMessage message;
    std::optional<std::uint64_t> input_age_ms;  // none: no input yet
    bool delayed;
};

class Throttle : public OutboundQueueTest, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(Throttle, LowPriorityDataWaitsEightMillisecondsWhileInputIsRecent) {
    const auto& c = GetParam();
    if (c.input_age_ms) last_realtime_input_ms = clock_.unix_ms() - *c.input_age_ms;
    OutboundMessage m(c.message);
    start(qos_throttle(kAddr, m, env()));
    EXPECT_EQ(done_, !c.delayed);
    if (!c.delayed) return;
    run_for(io_, clock_, 7ms);
    EXPECT_FALSE(done_);
    run_for(io_, clock_, 1ms);
    EXPECT_TRUE(done_);
    EXPECT_TRUE(logged(logging::Level::Info,
                       "[net:qos] throttling low-priority data for realtime input addr=10.0.0.2:19877 input_age=" +
                           std::to_string(*c.input_age_ms) + "ms delay=8ms msg=ClipTextChunk text=5"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Throttle,
                         ::testing::Values(ThrottleCase{"Input900msOld", text_chunk(), 900, true},
                                           ThrottleCase{"InputJustNow", text_chunk(), 0, true},
                                           ThrottleCase{"Input901msOld", text_chunk(), 901, false},
                                           ThrottleCase{"NoInputYet", text_chunk(), std::nullopt, false},
                                           ThrottleCase{"OfferIsNeverDelayed", text_offer(), 0, false},
                                           ThrottleCase{"KeyIsNeverDelayed", key(), 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutboundQueueTest, OneThrottleLineEveryThreeSecondsAcrossConnections) {
    const std::string line = "[net:qos] throttling low-priority data";
    const OutboundMessage m(text_chunk());
    auto throttle_now = [&] {
        last_realtime_input_ms = clock_.unix_ms();
        start(qos_throttle(kAddr, m, env()));
        start(qos_throttle(SocketAddr::v4({10, 0, 0, 3}, 19877), m, env()));
    };
    throttle_now();
    EXPECT_EQ(log_.count(line), 1u);
    run_for(io_, clock_, 2999ms);
    throttle_now();
    EXPECT_EQ(log_.count(line), 1u);
    run_for(io_, clock_, 1ms);
    throttle_now();
    EXPECT_EQ(log_.count(line), 2u);
}

TEST_F(OutboundQueueTest, LowPriorityDataIsThrottledAfterItWasQueued) {
    last_realtime_input_ms = clock_.unix_ms();
    start(send_with_qos(kAddr, tx_, OutboundMessage(text_chunk()), env()));
    EXPECT_EQ(drain(), std::vector<WireMessage>{text_chunk()});
    EXPECT_FALSE(done_);
    run_for(io_, clock_, kThrottleDelay);
    EXPECT_TRUE(done_);
}

}  // namespace
}  // namespace korvane::net
