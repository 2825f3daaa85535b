// The core's background sends, the input route thread with its pointer-move merging, and the
// clipboard routing that sends each transfer message to the peer it belongs to.
#include "core/routing_tasks.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "net_test_support.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"
#include "test_env.hpp"

namespace korvane::core {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using input::InputRouteItem;

const SocketAddr kB = SocketAddr::v4({10, 0, 0, 2}, 19877);
const SocketAddr kC = SocketAddr::v4({10, 0, 0, 3}, 19877);

WireMessage move(std::int32_t x) { return MouseMove{.dx = x, .dy = x}; }

class RoutingTasks : public ::testing::Test {
protected:
    RoutingTasks() {
        // Input sent by an earlier test would pace this test's clipboard data.
        net::last_realtime_input_ms = 0;
        peers_.add(kB, "dev-b");
        peers_.add(kC, "dev-c");
    }

    net::OutboundEnv env(bool input_trace = false) {
        return net::OutboundEnv{.clock = net_clock_, .trace = {.input_trace = input_trace, .payload_details = false}};
    }

    std::vector<WireMessage> sent(const SocketAddr& addr) { return peers_.take(addr); }

    // The items as the router would have queued them before the thread looks, then the thread until
    // the channel is drained, with the runtime on a thread of its own.
    void route(std::vector<InputRouteItem> items, bool input_trace = false) {
        auto [tx, rx] = make_channel<InputRouteItem>(kUnbounded);
        for (auto& item : items) ASSERT_TRUE(tx.try_send(std::move(item)).queued());
        { auto gone = std::move(tx); }
        auto work = asio::make_work_guard(io_);
        std::thread runtime([this] { io_.run(); });
        input_route_thread(ctx_, std::move(rx), std::make_shared<std::atomic<bool>>(true), env(input_trace));
        work.reset();
        runtime.join();
        io_.restart();
    }

    void run_clip(std::vector<WireMessage> messages) {
        auto [tx, rx] = make_channel<WireMessage>(256);
        for (auto& m : messages) ASSERT_TRUE(tx.try_send(std::move(m)).queued());
        { auto gone = std::move(tx); }
        bool done = false;
        asio::co_spawn(io_,
                       clip_routing_task(ctx_, std::move(rx), routes_, std::make_shared<std::atomic<bool>>(true), clock_, env()),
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
};

TEST_F(RoutingTasks, QueuedPointerMovesForOneTargetReachThePeerAsTheLastOne) {
    route({{std::nullopt, move(1), kB}, {std::nullopt, move(2), kB}, {std::nullopt, move(3), kB}});
    EXPECT_EQ(sent(kB), std::vector<WireMessage>{move(3)});
}

TEST_F(RoutingTasks, OtherItemsAndOtherTargetsStopTheMerge) {
    route({{std::nullopt, move(1), kB}, {std::nullopt, test::key_press(), kB}, {std::nullopt, move(2), kB},
           {"dev-b", move(3), kB}, {std::nullopt, move(4), kC}, {std::nullopt, move(5), kC}});
    EXPECT_EQ(sent(kB), (std::vector<WireMessage>{move(1), test::key_press(), move(2), move(3)}));
    EXPECT_EQ(sent(kC), std::vector<WireMessage>{move(5)});
}

TEST_F(RoutingTasks, MergesAreTracedOnlyWhileInputTracing) {
    for (bool trace : {false, true}) {
        test::LogRecorder logs;
        route({{std::nullopt, move(1), kB}, {std::nullopt, move(2), kB}}, trace);
        EXPECT_EQ(logs.contains("[input:route:coalesce] target=Some(10.0.0.2:19877) target_device=None "
                                "dropped=MouseMove(1, 1) kept=MouseMove(2, 2)"),
                  trace);
        EXPECT_EQ(logs.contains("[input:route:dequeue] target=Some(10.0.0.2:19877) target_device=None "
                                "msg=MouseMove dx=2 dy=2"),
                  trace);
        sent(kB);
    }
}

TEST_F(RoutingTasks, UntargetedInputGoesToEveryPeerAndOtherMessagesAreBroadcast) {
    const WireMessage info = ScreenInfo{.w = 800, .h = 600, .x = 0, .y = 0, .scale_milli = 1000};
    route({{std::nullopt, move(7), std::nullopt}, {std::nullopt, info, std::nullopt}});
    for (const auto& addr : {kB, kC}) {
        auto got = sent(addr);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], move(7)) << "straight to the queue, without an envelope";
        ASSERT_TRUE(holds<Routed>(got[1]));
        EXPECT_EQ(routed_payload_message(got[1]), info);
    }
}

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

}  // namespace
}  // namespace korvane::core
