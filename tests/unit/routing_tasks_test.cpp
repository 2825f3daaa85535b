// The core's background sends, and the clipboard routing that sends each transfer message to the
// peer it belongs to.
#include "core/routing_tasks.hpp"

#include <gtest/gtest.h>

#include <map>

#include "net_test_support.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"
#include "test_env.hpp"

namespace korvane::core {
namespace {

using namespace std::chrono_literals;
using namespace protocol;

const SocketAddr kB = SocketAddr::v4({10, 0, 0, 2}, 19877);
const SocketAddr kC = SocketAddr::v4({10, 0, 0, 3}, 19877);

class RoutingTasks : public ::testing::Test {
protected:
    RoutingTasks() {
        // Input sent by an earlier test would pace this test's clipboard data.
        net::last_realtime_input_ms = 0;
        peers_.add(kB, "dev-b");
        peers_.add(kC, "dev-c");
    }

    net::OutboundEnv env() { return net::OutboundEnv{.clock = net_clock_, .trace = {.input_trace = false, .payload_details = false}}; }

    std::vector<WireMessage> sent(const SocketAddr& addr) { return peers_.take(addr); }

    void run_clip(std::vector<WireMessage> messages) {
        auto [tx, rx] = make_channel<WireMessage>(256);
        for (auto& m : messages) ASSERT_TRUE(tx.try_send(std::move(m)).queued());
        { auto gone = std::move(tx); }
        bool done = false;
        asio::co_spawn(io_,
                       clip_routing_task(ctx_, std::move(rx), routes_, stop_.subscribe(), clock_, env()),
                       [&](std::exception_ptr e) {
                           if (e) std::rethrow_exception(e);
                           done = true;
                       });
        test::run_ready(io_);
        ASSERT_TRUE(done);
    }

    void record(clipboard::ClipRouteMap clipboard::ClipRouteTables::*map, std::uint64_t id, const SocketAddr& addr,
                const std::string& device) {
        std::lock_guard lock(routes_->mu);
        clipboard::insert_clip_route(routes_->tables.*map, id, device, addr, clock_);
    }

    asio::io_context io_;
    ManualClock net_clock_;
    ManualClock clock_;
    test::PeerQueues peers_{io_, "dev-a"};
    std::shared_ptr<net::NetContext>& ctx_ = peers_.ctx;
    std::shared_ptr<clipboard::SharedClipRoutes> routes_ = std::make_shared<clipboard::SharedClipRoutes>();
    CancelSender stop_ = new_cancel_signal().first;
};

TEST_F(RoutingTasks, ADelayedSendLeavesFromItsOwnTaskWhenTheDelayIsOver) {
    send_to_peer_after_delay(ctx_, kB, InputDevicesRequest{}, 0ms, env());
    EXPECT_TRUE(sent(kB).empty()) << "not before the caller has returned";
    test::run_ready(io_);
    EXPECT_EQ(sent(kB), std::vector<WireMessage>{InputDevicesRequest{}});

    send_to_peer_after_delay(ctx_, kB, InputDevicesRequest{}, 150ms, env());
    broadcast_after_delay(ctx_, InputDevicesRequest{}, env());
    test::run_for(io_, net_clock_, 149ms);
    EXPECT_TRUE(sent(kB).empty());
    test::run_for(io_, net_clock_, 1ms);
    EXPECT_EQ(sent(kB), std::vector<WireMessage>{InputDevicesRequest{}});
    test::run_for(io_, net_clock_, 349ms);
    EXPECT_TRUE(sent(kC).empty());
    test::run_for(io_, net_clock_, 1ms);
    EXPECT_EQ(sent(kC).size(), 1u);
}

TEST_F(RoutingTasks, AScreenshotRequestGoesToThePeerOrThroughTheMesh) {
    request_remote_screenshot(ctx_, kB, "dev-b", 77, env());
    request_remote_screenshot(ctx_, SocketAddr::v4({10, 0, 0, 9}, 19877), "dev-z", 78, env());
    test::run_ready(io_);
    auto got = sent(kB);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], WireMessage(ScreenshotRequest{.request_id = 77}));
    EXPECT_EQ(std::get<Routed>(got[1]).target_device_id, "dev-z");
}

TEST_F(RoutingTasks, TransferMessagesFollowTheRecordedRoutes) {
    using T = clipboard::ClipRouteTables;
    record(&T::text_offer_routes, 1, kB, "dev-b");
    record(&T::batch_routes, 2, kC, "dev-c");
    record(&T::image_offer_routes, 3, kB, "dev-b");
    record(&T::file_transfer_routes, 40, kB, "dev-b");
    run_clip({
        ClipTextRequest{.offer_id = 1, .transfer_id = 10},  // to B; the transfer is now B's
        ClipTextChunk{.id = 10, .seq = 0, .data = {}},
        ClipTextEnd{.id = 10},
        ClipTextChunk{.id = 10, .seq = 1, .data = {}},  // after the end: no route
        ClipFilesRequest{.batch_id = 2, .transfer_id = 20, .file_id = std::nullopt, .target_id = 0},
        ClipFileChunk{.transfer_id = 20, .id = 0, .target_id = 0, .seq = 0, .data = {}},
        ClipFilesCancel{.batch_id = 2, .transfer_id = 20},
        ClipFilesEnd{.batch_id = 2, .transfer_id = 99},  // no transfer route: the batch's
        ClipFilesMoved{.batch_id = 2},
        ClipImageRequest{.offer_id = 3, .transfer_id = 30, .format = 1},
        ClipImageEncodedStart{.id = 30, .format = 1, .size = 0, .checksum = 0},
        ClipImageEnd{.id = 30},
        ClipFileEnd{.transfer_id = 40, .id = 0, .target_id = 0},
    });
    EXPECT_EQ(sent(kB), (std::vector<WireMessage>{
                            ClipTextRequest{.offer_id = 1, .transfer_id = 10},
                            ClipTextChunk{.id = 10, .seq = 0, .data = {}},
                            ClipTextEnd{.id = 10},
                            ClipImageRequest{.offer_id = 3, .transfer_id = 30, .format = 1},
                            ClipImageEncodedStart{.id = 30, .format = 1, .size = 0, .checksum = 0},
                            ClipImageEnd{.id = 30},
                            ClipFileEnd{.transfer_id = 40, .id = 0, .target_id = 0},
                        }));
    EXPECT_EQ(sent(kC), (std::vector<WireMessage>{
                            ClipFilesRequest{.batch_id = 2, .transfer_id = 20, .file_id = std::nullopt, .target_id = 0},
                            ClipFileChunk{.transfer_id = 20, .id = 0, .target_id = 0, .seq = 0, .data = {}},
                            ClipFilesCancel{.batch_id = 2, .transfer_id = 20},
                            ClipFilesEnd{.batch_id = 2, .transfer_id = 99},
                            ClipFilesMoved{.batch_id = 2},
                        }));
    std::lock_guard lock(routes_->mu);
    EXPECT_TRUE(routes_->tables.text_transfer_routes.empty());
    EXPECT_TRUE(routes_->tables.image_transfer_routes.empty());
    EXPECT_EQ(routes_->tables.file_transfer_routes.size(), 1u) << "only the ended transfer 20 is forgotten";
}

TEST_F(RoutingTasks, WithoutARouteOffersAndInlineTextAreBroadcastAndTheRestDropped) {
    test::LogRecorder logs;
    run_clip({ClipText{.data = "hi"}, ClipTextOffer{.offer_id = 1, .size = 2, .checksum = 3},
              ClipFilesOffer{.batch_id = 4, .files = {}, .cut = false}, ClipImageOffer{.offer_id = 5, .formats = {1}},
              ClipTextChunk{.id = 6, .seq = 0, .data = {}}});
    for (const auto& addr : {kB, kC}) {
        std::vector<std::string_view> kinds;
        for (const auto& m : sent(addr)) kinds.push_back(message_kind_name(*routed_payload_message(m)));
        EXPECT_EQ(kinds, (std::vector<std::string_view>{"ClipText", "ClipTextOffer", "ClipFilesOffer", "ClipImageOffer"}));
    }
    EXPECT_TRUE(logs.contains(
        "[clip:route] dropping targeted clipboard message without route msg=ClipTextChunk { id: 6, seq: 0, data: <0 bytes> }"));
}

TEST_F(RoutingTasks, ARouteLivesHalfAnHour) {
    using T = clipboard::ClipRouteTables;
    record(&T::text_transfer_routes, 1, kB, "dev-b");
    clock_.advance(1ms);
    record(&T::text_transfer_routes, 2, kB, "dev-b");
    clock_.advance(1800s);
    run_clip({ClipTextChunk{.id = 1, .seq = 0, .data = {}}, ClipTextChunk{.id = 2, .seq = 0, .data = {}}});
    EXPECT_EQ(sent(kB), (std::vector<WireMessage>{ClipTextChunk{.id = 2, .seq = 0, .data = {}}}))
        << "1800 s and 1 ms old is gone; exactly 1800 s old is still used";
}

// Its channel stays open for as long as the clipboard side holds a sender, so the task must end on
// its own stop; it counts as a networking task until then.
TEST_F(RoutingTasks, TheClipboardRoutingPartEndsWhenAskedWhileItsChannelIsOpen) {
    auto [tx, rx] = make_channel<WireMessage>(256);
    auto part = std::make_unique<ClipRoutingTask>(ctx_, std::move(rx), routes_);
    ASSERT_TRUE(tx.try_send(ClipText{.data = "hi"}).queued());
    test::run_ready(io_);
    EXPECT_EQ(sent(kB).size(), 1u);
    EXPECT_FALSE(part->finished());
    EXPECT_EQ(ctx_->running_tasks->load(), 1u);
    part->request_stop();
    test::run_ready(io_);
    EXPECT_TRUE(part->finished());
    part.reset();
    EXPECT_EQ(ctx_->running_tasks->load(), 0u);
}

}  // namespace
}  // namespace korvane::core
