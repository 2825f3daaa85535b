#include "net/bulk_channel.hpp"

#include <gtest/gtest.h>

#include "net_test_support.hpp"
#include "protocol/wire_texts.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using namespace test;

constexpr NoncePrefix kNearPrefix{1, 1, 1, 1, 1, 1, 1, 1};
constexpr NoncePrefix kFarPrefix{2, 2, 2, 2, 2, 2, 2, 2};
const crypto::Key kKey = credential_hash("home", "secret");

WireMessage chunk(std::uint64_t id, std::uint32_t seq, std::size_t size = 64) {
    return ClipFileChunk{.transfer_id = 1, .id = id, .target_id = 0, .seq = seq, .data = Bytes(size, 7)};
}

// One side of a bulk connection as its task sees it: the entry of its primary connection, the bulk
// queue and the core's incoming channel.
struct Side {
    SocketAddr primary_addr;
    std::shared_ptr<PeerTable> peers = std::make_shared<PeerTable>();
    OutboundReceiver primary_rx;
    OutboundSender bulk_tx;
    OutboundReceiver bulk_rx;
    Sender<IncomingMessage> incoming_tx;
    Receiver<IncomingMessage> incoming_rx;
    bool started = false;
    bool ended = false;

    explicit Side(SocketAddr addr) : primary_addr(addr) {
        auto [ptx, prx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
        primary_rx = std::move(prx);
        std::tie(bulk_tx, bulk_rx) = make_channel<OutboundMessage>(kBulkQueueCapacity);
        std::tie(incoming_tx, incoming_rx) = make_channel<IncomingMessage>(kIncomingQueueCapacity);
        PeerEntry e;
        e.device_id = "dev-peer";
        e.sender = std::move(ptx);
        e.bulk_sender = bulk_tx;
        e.batch_ids = {1};
        e.text_ids = {2};
        e.file_ids = {3};
        e.image_ids = {4};
        peers->entries.emplace(addr, std::move(e));
    }
    PeerEntry* entry() {
        auto it = peers->entries.find(primary_addr);
        return it == peers->entries.end() ? nullptr : &it->second;
    }
    std::vector<WireMessage> primary_messages() {
        std::vector<WireMessage> out;
        for (auto r = primary_rx.try_receive(); r.value; r = primary_rx.try_receive()) out.push_back(r.value->message);
        return out;
    }
};

class BulkChannelTest : public ::testing::Test {
protected:
    BulkChannelTest() {
        last_realtime_input_ms = 0;
        std::tie(near_, far_) = loopback_pair(io_);
        near_->set_option(asio::socket_base::send_buffer_size(16 * 1024));
        far_->set_option(asio::socket_base::receive_buffer_size(16 * 1024));
    }

    // Channels still running end before the context goes, so no coroutine is torn down mid-wait.
    ~BulkChannelTest() override {
        raise_cancel_signal(*shutdown_);
        run_until(io_, [&] {
            return (!near_side_.started || near_side_.ended) && (!far_side_.started || far_side_.ended);
        });
    }

    OutboundEnv env() { return OutboundEnv{.clock = clock_, .trace = {.input_trace = true, .payload_details = false}}; }

    void start(Side& side, std::shared_ptr<TcpSocket> socket, const NoncePrefix& own, const NoncePrefix& peer) {
        BulkChannelInputs in{.number = 7,
                             .primary_addr = side.primary_addr,
                             .frames = FramePair{FrameReader(socket, peer), FrameWriter(socket, own)},
                             .group_key = kKey,
                             .queue = std::move(side.bulk_rx),
                             .peers = side.peers,
                             .incoming = side.incoming_tx,
                             .shutdown = shutdown_->subscribe(),
                             .env = env()};
        side.incoming_tx = {};
        side.started = true;
        asio::co_spawn(io_, bulk_channel(std::move(in)), [&side](std::exception_ptr e) {
            side.ended = true;
            if (e) std::rethrow_exception(e);
        });
        run_ready(io_);
    }
    void start_near() { start(near_side_, near_, kNearPrefix, kFarPrefix); }
    void start_far() { start(far_side_, far_, kFarPrefix, kNearPrefix); }

    void queue(Side& side, const std::vector<WireMessage>& messages) {
        for (const auto& m : messages) ASSERT_TRUE(side.bulk_tx.try_send(OutboundMessage(m)).queued());
    }

    // Fills the connection while the far end does not read, so the next frame cannot be written.
    void stall() {
        near_->non_blocking(true);
        std::vector<std::uint8_t> filler(64 * 1024, 0);
        for (;;) {
            asio::error_code ec;
            near_->write_some(asio::buffer(filler), ec);
            if (ec == asio::error::would_block) break;
            ASSERT_FALSE(ec) << ec.message();
        }
    }

    asio::io_context io_;
    ManualClock clock_;
    LogRecorder log_;
    std::shared_ptr<TcpSocket> near_, far_;
    std::optional<CancelSender> shutdown_{new_cancel_signal().first};
    Side near_side_{SocketAddr::v4({10, 0, 0, 2}, 19877)};
    Side far_side_{SocketAddr::v4({10, 0, 0, 1}, 19877)};
};

TEST_F(BulkChannelTest, MessagesCrossInBothDirectionsAndReachTheCoreWithoutDeviceId) {
    start_near();
    start_far();
    queue(near_side_, {chunk(3, 0), chunk(3, 1)});
    queue(far_side_, {chunk(9, 0)});
    ASSERT_TRUE(run_until(io_, [&] { return far_side_.incoming_rx.size() == 2 && near_side_.incoming_rx.size() == 1; }));
    auto first = far_side_.incoming_rx.try_receive().value;
    EXPECT_EQ(first->message, chunk(3, 0));
    EXPECT_FALSE(first->device_id);
    EXPECT_EQ(first->addr, far_side_.primary_addr);
    EXPECT_EQ(first->frame, std::optional<std::uint32_t>(0));
    EXPECT_EQ(far_side_.incoming_rx.try_receive().value->frame, std::optional<std::uint32_t>(1));
    EXPECT_EQ(near_side_.incoming_rx.try_receive().value->message, chunk(9, 0));
    EXPECT_TRUE(near_side_.primary_messages().empty());
    EXPECT_TRUE(log_.contains("[net:bulk] channel=7 running for 10.0.0.2:19877"));
    EXPECT_TRUE(log_.contains("[input:net:bulk_write] addr=10.0.0.2:19877 frame=0 class=LowPriorityData msg=ClipFileChunk"));
    EXPECT_TRUE(log_.contains("[input:net:bulk_recv] addr=10.0.0.1:19877 frame=1 class=LowPriorityData"));
    EXPECT_TRUE(log_.contains("channel=7 plain_bytes="));
}

TEST_F(BulkChannelTest, AWriteErrorMovesTheFailedAndTheQueuedMessagesToThePrimaryQueue) {
    start_near();
    near_->shutdown(asio::socket_base::shutdown_send);
    queue(near_side_, {chunk(3, 0), chunk(3, 1), chunk(3, 2)});
    ASSERT_TRUE(run_until(io_, [&] { return near_side_.ended; }));
    EXPECT_EQ(near_side_.primary_messages(), (std::vector<WireMessage>{chunk(3, 0), chunk(3, 1), chunk(3, 2)}));
    EXPECT_TRUE(log_.contains("[net:bulk] channel=7 requeueing failed message to primary addr=10.0.0.2:19877 msg=ClipFileChunk"));
    EXPECT_TRUE(log_.contains("[net:bulk] channel=7 requeued 3 queued bulk message(s) to primary addr=10.0.0.2:19877"));
    EXPECT_TRUE(log_.contains("[net:bulk] channel=7 closed for 10.0.0.2:19877 reason=write_failed msg=ClipFileChunk"));
    EXPECT_TRUE(log_.contains("[input:net:bulk_write_error] addr=10.0.0.2:19877 frame=- class=LowPriorityData"));
    // The channel is gone: its sender and the file and image marks with it; batch and text marks stay.
    ASSERT_TRUE(near_side_.entry());
    EXPECT_FALSE(near_side_.entry()->bulk_sender);
    EXPECT_TRUE(near_side_.entry()->file_ids.empty());
    EXPECT_TRUE(near_side_.entry()->image_ids.empty());
    EXPECT_EQ(near_side_.entry()->batch_ids.size(), 1u);
    EXPECT_EQ(near_side_.entry()->text_ids.size(), 1u);
    EXPECT_TRUE(near_side_.bulk_tx.is_closed());
}

TEST_F(BulkChannelTest, AWriteThatTakesEightSecondsTimesOutAndIsRequeued) {
    start_near();
    stall();
    queue(near_side_, {chunk(3, 0, 256 * 1024), chunk(3, 1)});
    run_ready(io_);
    run_for(io_, clock_, 7999ms);
    EXPECT_FALSE(near_side_.ended);
    run_for(io_, clock_, 1ms);
    ASSERT_TRUE(run_until(io_, [&] { return near_side_.ended; }));
    EXPECT_EQ(near_side_.primary_messages(), (std::vector<WireMessage>{chunk(3, 0, 256 * 1024), chunk(3, 1)}));
    EXPECT_TRUE(log_.contains("requeued 2 queued bulk message(s)"));
    EXPECT_TRUE(log_.contains("channel=7 timeout_ms=8000"));
    EXPECT_TRUE(log_.contains("reason=write_timeout msg=ClipFileChunk"));
}

TEST_F(BulkChannelTest, WithoutAPrimaryEntryTheFailedMessagesAreDropped) {
    near_side_.peers->entries.clear();
    start_near();
    near_->shutdown(asio::socket_base::shutdown_send);
    queue(near_side_, {chunk(3, 0), chunk(3, 1)});
    ASSERT_TRUE(run_until(io_, [&] { return near_side_.ended; }));
    EXPECT_TRUE(log_.contains(
        "[net:bulk] channel=7 cannot requeue failed bulk messages: primary peer missing addr=10.0.0.2:19877"));
    EXPECT_FALSE(log_.contains("requeued"));
    EXPECT_TRUE(near_side_.primary_messages().empty());
}

enum class End { Shutdown, ReadFails, QueueClosed, IncomingClosed };

class BulkChannelEnd : public BulkChannelTest, public ::testing::WithParamInterface<End> {};

TEST_P(BulkChannelEnd, EndsWithoutRequeueing) {
    start_near();
    const char* reason = "";
    switch (GetParam()) {
        case End::Shutdown:
            raise_cancel_signal(*shutdown_);
            reason = "reason=shutdown";
            break;
        case End::ReadFails:
            far_->close();
            reason = "reason=read_failed early eof";
            break;
        case End::QueueClosed:
            near_side_.bulk_tx = {};
            near_side_.entry()->bulk_sender.reset();
            reason = "reason=outbound_queue_closed";
            break;
        case End::IncomingClosed: {
            near_side_.incoming_rx.close();
            // The far end sends one message, which finds the core's channel closed.
            FrameWriter writer(far_, kFarPrefix);
            const auto bytes = message_encode(chunk(5, 0));
            asio::co_spawn(io_, frame_write(writer, kKey, bytes), asio::detached);
            ASSERT_TRUE(run_until(io_, [&] { return near_side_.ended; }));
            reason = "reason=incoming_queue_closed";
            break;
        }
    }
    ASSERT_TRUE(run_until(io_, [&] { return near_side_.ended; }));
    EXPECT_TRUE(log_.contains(std::string("[net:bulk] channel=7 closed for 10.0.0.2:19877 ") + reason)) << reason;
    EXPECT_FALSE(log_.contains("requeue"));
    EXPECT_TRUE(near_side_.primary_messages().empty());
    ASSERT_TRUE(near_side_.entry());
    EXPECT_FALSE(near_side_.entry()->bulk_sender);
    EXPECT_TRUE(near_side_.entry()->file_ids.empty());
}

std::string end_name(const ::testing::TestParamInfo<End>& info) {
    constexpr const char* kNames[] = {"Shutdown", "ReadFails", "QueueClosed", "IncomingClosed"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Cases, BulkChannelEnd,
                         ::testing::Values(End::Shutdown, End::ReadFails, End::QueueClosed, End::IncomingClosed),
                         end_name);

TEST_F(BulkChannelTest, AChannelThatWasReplacedLeavesItsSuccessorAlone) {
    start_near();
    // A newer channel registered meanwhile: this one's sender is dropped, its queue closes and it ends.
    auto [newer_tx, newer_rx] = make_channel<OutboundMessage>(kBulkQueueCapacity);
    near_side_.entry()->bulk_sender = newer_tx;
    near_side_.bulk_tx = {};
    ASSERT_TRUE(run_until(io_, [&] { return near_side_.ended; }));
    EXPECT_TRUE(log_.contains("reason=outbound_queue_closed"));
    ASSERT_TRUE(near_side_.entry()->bulk_sender);
    EXPECT_TRUE(near_side_.entry()->bulk_sender->same_channel(newer_tx));
    EXPECT_EQ(near_side_.entry()->file_ids.size(), 1u);
    EXPECT_EQ(near_side_.entry()->image_ids.size(), 1u);
}

}  // namespace
}  // namespace korvane::net
