#include <gtest/gtest.h>

#include <thread>

#include "clipboard/worker.hpp"
#include "clipboard_fixtures.hpp"
#include "protocol/wire_texts.hpp"
#include "util/fnv.hpp"
#include "test_env.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using test::ClipHarness;
using test::messages_of;

const SocketAddr kPeer = SocketAddr::v4({10, 0, 0, 2}, 19877);
const SocketAddr kOther = SocketAddr::v4({10, 0, 0, 3}, 19877);

net::IncomingMessage from_peer(WireMessage m) {
    return net::IncomingMessage{.device_id = "peer-dev", .message = std::move(m), .frame = std::nullopt, .addr = kPeer};
}

struct Worker {
    ClipHarness h;
    ManualClock clock;
    ClipWorkerContext ctx{h.shared, std::make_shared<SharedClipRoutes>(), std::make_shared<SharedReceiveState>(),
                          std::make_shared<SenderThreads>(), clock};
    void process(WireMessage m) { process_incoming_clipboard(ctx, from_peer(std::move(m))); }
};

// Offers and requests record their sender; ends and cancels take the transfer's route out.
TEST(ClipWorkerRoutes, IncomingMessagesRecordAndTakeRoutes) {
    using Map = ClipRouteMap ClipRouteTables::*;
    struct Case {
        WireMessage message;
        Map map;
        std::uint64_t id;
        bool recorded;  // else: an existing route is taken
    };
    const Case cases[] = {
        {ClipTextOffer{.offer_id = 1, .size = 0, .checksum = 0}, &ClipRouteTables::text_offer_routes, 1, true},
        {ClipTextRequest{.offer_id = 9, .transfer_id = 2}, &ClipRouteTables::text_transfer_routes, 2, true},
        {ClipTextEnd{.id = 3}, &ClipRouteTables::text_transfer_routes, 3, false},
        {ClipFilesOffer{.batch_id = 4, .files = {}, .cut = false}, &ClipRouteTables::batch_routes, 4, true},
        {ClipFilesRequest{.batch_id = 9, .transfer_id = 5, .file_id = std::nullopt, .target_id = 0},
         &ClipRouteTables::file_transfer_routes, 5, true},
        {ClipFilesRequestRange{.batch_id = 9, .transfer_id = 6, .file_id = 1, .target_id = 0, .offset = 0, .length = 1},
         &ClipRouteTables::file_transfer_routes, 6, true},
        {ClipFilesEnd{.batch_id = 9, .transfer_id = 7}, &ClipRouteTables::file_transfer_routes, 7, false},
        {ClipFilesCancel{.batch_id = 9, .transfer_id = 8}, &ClipRouteTables::file_transfer_routes, 8, false},
        {ClipImageOffer{.offer_id = 10, .formats = {1}}, &ClipRouteTables::image_offer_routes, 10, true},
        {ClipImageRequest{.offer_id = 9, .transfer_id = 11, .format = 1}, &ClipRouteTables::image_transfer_routes, 11,
         true},
        {ClipImageEnd{.id = 12}, &ClipRouteTables::image_transfer_routes, 12, false},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        ClipRouteTables tables;
        if (!c.recorded) insert_clip_route(tables.*c.map, c.id, std::nullopt, kOther, clock);
        record_incoming_clip_route(tables, from_peer(c.message), clock);
        const auto& map = tables.*c.map;
        EXPECT_EQ(map.contains(c.id), c.recorded) << message_kind_name(c.message);
        if (c.recorded && map.contains(c.id)) {
            EXPECT_EQ(map.at(c.id).addr, kPeer);
            EXPECT_EQ(map.at(c.id).device_id, "peer-dev");
        }
    }
    // Kinds without bookkeeping leave every table alone.
    ManualClock clock;
    ClipRouteTables tables;
    for (WireMessage m : {WireMessage(ClipText{.data = "x"}), WireMessage(Heartbeat{}),
                          WireMessage(ClipTextStart{.id = 1, .size = 0, .checksum = 0})}) {
        record_incoming_clip_route(tables, from_peer(m), clock);
    }
    EXPECT_TRUE(tables.text_offer_routes.empty() && tables.text_transfer_routes.empty() && tables.batch_routes.empty());
}

TEST(ClipWorker, ATextEndTakesTheRouteOnceAndASecondChangesNothing) {
    Worker w;
    w.process(ClipTextOffer{.offer_id = 50, .size = 3, .checksum = 0});
    const auto request = messages_of<ClipTextRequest>(w.h.sent()).at(0);
    // The routing would now record the transfer's route; the peer's answer ends it.
    {
        std::lock_guard lock(w.ctx.routes->mu);
        insert_clip_route(w.ctx.routes->tables.text_transfer_routes, request.transfer_id, "peer-dev", kPeer, w.clock);
    }
    w.process(ClipTextStart{.id = request.transfer_id, .size = 3, .checksum = fnv1a64("abc")});
    w.process(ClipTextChunk{.id = request.transfer_id, .seq = 0, .data = {'a', 'b', 'c'}});
    w.process(ClipTextEnd{.id = request.transfer_id});
    w.process(ClipTextEnd{.id = request.transfer_id});
    EXPECT_EQ(w.h.backend->texts(), std::vector<std::string>{"abc"});
    std::lock_guard lock(w.ctx.routes->mu);
    EXPECT_TRUE(w.ctx.routes->tables.text_transfer_routes.empty());
}

TEST(ClipWorker, ATextRequestIsAnsweredFromTheOffersOnASenderThread) {
    Worker w;
    {
        std::lock_guard lock(w.h.shared->text_offers.mu);
        w.h.shared->text_offers.value.emplace(70, std::make_shared<const std::string>(std::string(20'000, 't')));
    }
    test::LogRecorder log;
    w.process(ClipTextRequest{.offer_id = 70, .transfer_id = 71});
    w.process(ClipTextRequest{.offer_id = 72, .transfer_id = 73});
    ASSERT_TRUE(w.ctx.senders->wait_idle(10s));
    const auto sent = w.h.sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(std::get<ClipTextStart>(sent[0]).id, 71u);
    EXPECT_EQ(std::get<ClipTextChunk>(sent[1]).seq, 0u);
    EXPECT_EQ(std::get<ClipTextChunk>(sent[2]).seq, 1u);
    EXPECT_EQ(std::get<ClipTextEnd>(sent[3]).id, 71u);
    EXPECT_TRUE(log.contains("[clip:text] request for unknown text offer=72 transfer=73"));

    w.h.shared->outbound.value.reset();
    w.process(ClipTextRequest{.offer_id = 70, .transfer_id = 74});
    EXPECT_TRUE(log.contains("[clip:text] cannot send offer=70: outbound channel missing"));
}

TEST(ClipWorker, OtherKindsAreIgnored) {
    Worker w;
    test::LogRecorder log(logging::Level::Info);
    w.process(ScreenshotRequest{.request_id = 1});
    w.process(Heartbeat{});
    w.process(ClipImageEnd{.id = 5});
    EXPECT_TRUE(w.h.sent().empty());
    EXPECT_TRUE(w.h.backend->texts().empty());
    EXPECT_TRUE(log.records().empty());
}

TEST(ClipWorker, TheThreadEndsOnItsFlagAndWhenTheChannelCloses) {
    for (bool by_flag : {true, false}) {
        Worker w;
        auto [tx, rx] = make_channel<net::IncomingMessage>(128);
        std::atomic<bool> running{true};
        std::thread thread([&, rx = std::move(rx)]() mutable { clipboard_worker_thread(w.ctx, std::move(rx), running); });
        tx.send_blocking(from_peer(ClipText{.data = "one"}));
        if (by_flag) {
            running.store(false);
        } else {
            tx = Sender<net::IncomingMessage>();
        }
        thread.join();  // returns within one wait of the worker
        if (!by_flag) {
            EXPECT_EQ(w.h.backend->texts(), std::vector<std::string>{"one"});
        }
    }
}

}  // namespace
}  // namespace korvane::clipboard
